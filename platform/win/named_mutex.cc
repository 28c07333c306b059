/*
 * Creates or opens a named mutex as a SharedObject that carries no state. The held object and
 * whether this call made it are replaced only when the call succeeds.
 */
#include "platform/win/named_mutex.h"

#include <errno.h>

#include <utility>

namespace sdx::win {

int NamedMutex::CreateOrOpen(std::string_view name, ObjectSecurity security) {
  SharedObject object;
  bool created = false;
  // A state of zero bytes needs no setup, so the initialiser only reports success.
  const int rc = SharedObject::CreateOrOpen(
      name, ObjectKind::kMutex, 0, security, [](void*) { return 0; }, &object, &created);
  if (rc == 0) {
    object_ = std::move(object);
    created_ = created;
  }
  return rc;
}

int NamedMutex::Open(std::string_view name) {
  // A name that a process which ended left behind is no mutex.
  if (!Exists(name)) {
    return ENOENT;
  }
  SharedObject object;
  const int rc = SharedObject::Open(name, ObjectKind::kMutex, 0, &object);
  if (rc == 0) {
    object_ = std::move(object);
    created_ = false;
  }
  return rc;
}

}  // namespace sdx::win
