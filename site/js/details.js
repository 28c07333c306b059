// The event details page: the status line is plain text from the extension, so its state is
// read here to colour the badge, and a closed event's reply form is set aside (the extension
// would record nothing). The send button says when it will also close the event, and empty
// history cells are marked so that a phone can leave them out.
(function() {
'use strict';

// The state a status line stands for; the extension's texts, in the order they are tested.
function statusState(text) {
  if (/^Closed on /.test(text)) return 'closed';
  if (/No reply exist/.test(text)) return 'unanswered';
  if (/^Open, /.test(text) || /^Reply Exist/.test(text)) return 'replied';
  return 'unknown';
}

const status = document.getElementById('event-status');
const form = document.getElementById('reply-form');
const closeBox = document.getElementById('close-box');
const text = document.getElementById('reply-text');
const button = form.querySelector('button[type="submit"]');

const state = statusState(status.textContent.trim());
status.dataset.state = state;
if (/\(Exceeded Close Time\)/.test(status.textContent)) status.dataset.overdue = 'true';

if (state === 'closed') {
  document.getElementById('reply-closed').hidden = false;
  form.hidden = true;
}

// Escalation rows have no response time or text ("&nbsp;"); on a phone those lines are left
// out of the row's card.
for (const cell of document.querySelectorAll('table.history td')) {
  if (cell.textContent.trim() === '') cell.classList.add('blank');
}

// Something must be typed unless the event is being closed: an empty reply records nothing.
function update() {
  text.required = !closeBox.checked;
  button.textContent = closeBox.checked ? 'Send and close event' : 'Send reply';
}
closeBox.addEventListener('change', update);
update();

})();
