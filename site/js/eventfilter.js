// The event filter form has two destinations. "List events" posts to the list command, which
// refuses any field it does not know, so the saved-filter controls are left out of that post;
// their buttons post the whole form, filter fields included, to the saved-filter command.
// The saved-filter fieldset starts disabled, so that without this script the list still works.
(function() {
'use strict';

const form = document.getElementById('event-filter');
const saved = document.getElementById('saved-filters');
const list = document.getElementById('filter-list');
const saveName = document.getElementById('save-name');
const saveButton = document.getElementById('save-button');

// The loaded filter comes up chosen, ready to be deleted or made the default.
for (const option of list.options) {
  if (option.value === list.dataset.loaded) {
    list.value = option.value;
    break;
  }
}

form.addEventListener('submit', function(event) {
  // The form data is gathered after this event: disabled controls are not part of it.
  if (!event.submitter || !event.submitter.hasAttribute('formaction')) saved.disabled = true;
});

// Enter in the name box saves, rather than listing with the form's first button.
saveName.addEventListener('keydown', function(event) {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  form.requestSubmit(saveButton);
});

// Coming back from the list, the browser may show the page as it was when it was left.
window.addEventListener('pageshow', function() {
  saved.disabled = false;
});
saved.disabled = false;
})();
