// The event list: reloads itself every data-refresh seconds from data-reload, but never while
// the operator has rows ticked, is using a field or has the tab hidden; ticked events are kept
// in the tab's session storage, so a reload (or a browser's own refresh) keeps them ticked.
// Also marks each row's state for the eye and asks before closing events.
(function() {
'use strict';

const body = document.body;
const form = document.getElementById('event-form');
const count = document.getElementById('ticked-count');
const state = document.getElementById('reload-state');
const period = parseInt(body.dataset.refresh, 10) || 0;
const storageKey = 'alertweave.ticked.' + body.dataset.session;
const kTypingPause = 10000;  // ms after the last key press before a reload may run

let due = Date.now() + period * 1000;
let lastKey = 0;

function boxes() {
  return Array.from(form.querySelectorAll('input[type="checkbox"][name^="chk"]'));
}

function tickedIds() {
  return Array.from(new Set(boxes().filter((box) => box.checked).map((box) => box.value)));
}

function stored() {
  try {
    return JSON.parse(window.sessionStorage.getItem(storageKey)) || [];
  } catch (error) {
    return [];  // storage switched off or spoilt: nothing kept
  }
}

function store(ids) {
  try {
    if (ids.length > 0) {
      window.sessionStorage.setItem(storageKey, JSON.stringify(ids));
    } else {
      window.sessionStorage.removeItem(storageKey);
    }
  } catch (error) {
    // storage switched off: ticks last until the reload
  }
}

function showTicked() {
  const n = tickedIds().length;
  count.textContent = n === 0 ? 'Tick events to acknowledge or close them.' :
                                n + (n === 1 ? ' event ticked' : ' events ticked');
  for (const button of form.querySelectorAll('button[type="submit"]')) button.disabled = n === 0;
}

// Where the operator types, a reload would take the text away.
function typing() {
  const active = document.activeElement;
  const field = active !== null && (active.tagName === 'TEXTAREA' || active.tagName === 'SELECT' ||
      (active.tagName === 'INPUT' && !/^(checkbox|radio|submit|button|hidden)$/.test(active.type)));
  return field || Date.now() - lastKey < kTypingPause;
}

function reloadAddress() {
  const address = body.dataset.reload;
  // The extension gives "http:SdxRemote.dll?..." unless a proxy told the host the page is https;
  // such a link is relative only on a plain http page.
  return location.protocol === 'http:' ? address : address.replace(/^http:/i, '');
}

function tick() {
  if (period <= 0) return;
  let why = '';
  if (document.hidden) {
    why = 'Reload waits while this tab is hidden.';
  } else if (tickedIds().length > 0) {
    why = 'Reload waits while events are ticked.';
  } else if (typing()) {
    why = 'Reload waits while you type.';
  }
  if (why === '' && Date.now() >= due) {
    location.replace(reloadAddress());
    return;
  }
  state.textContent = why !== '' ? why : 'Reloads every ' + period + ' s.';
}

// One event may show as several groups: their boxes go together.
form.addEventListener('change', function(event) {
  const box = event.target;
  if (box.type !== 'checkbox') return;
  for (const other of boxes()) {
    if (other.value === box.value) other.checked = box.checked;
  }
  store(tickedIds());
  showTicked();
  tick();
});

form.addEventListener('submit', function(event) {
  const closing = event.submitter !== null && event.submitter !== undefined &&
      event.submitter.name === 'close';
  const n = tickedIds().length;
  if (closing && !window.confirm('Close ' + n + (n === 1 ? ' event?' : ' events?'))) {
    event.preventDefault();
    return;
  }
  store([]);  // handled: the list comes back without them ticked
});

document.addEventListener('keydown', function() {
  lastKey = Date.now();
});
document.addEventListener('visibilitychange', tick);

const kept = new Set(stored());
for (const box of boxes()) {
  if (kept.has(box.value)) box.checked = true;
  box.setAttribute('aria-label', 'Tick event ' + box.value);
}
store(tickedIds());  // events no longer listed are forgotten

// The state cell's words, as a colour class for the eye; the words stay the same for a reader.
const kStates = [
  [/Delivery Error/, 'state-error'],
  [/Closed/, 'state-closed'],
  [/Reply Received|Another Replied/, 'state-replied'],
  [/Waiting for reply|Reply Expired|Escalated|Open/, 'state-open'],
];
for (const cell of document.querySelectorAll('td.ev-state')) {
  const match = kStates.find(([words]) => words.test(cell.textContent));
  if (match !== undefined) cell.classList.add(match[1]);
}

showTicked();
tick();
setInterval(tick, 1000);
})();
