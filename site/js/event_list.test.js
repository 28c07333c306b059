// The event list template against what the extension does with it: the tags it fills, and the
// reply form in the shape the batch reply command reads by place: SId first, the rows' check
// boxes, then "close=close" only when closing is chosen.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const kSiteDir = path.join(__dirname, '..');

function loadTemplate(name) {
  const text = fs.readFileSync(path.join(kSiteDir, name), 'latin1');
  const cut = text.indexOf('***-->');
  return cut >= 0 ? text.slice(cut + '***-->'.length) : text;
}

function elements(text, tagName) {
  return text.match(new RegExp(`<${tagName}\\b(?:[^>"']|"[^"]*"|'[^']*')*>`, 'gi')) || [];
}

function attribute(element, name) {
  const found = element.match(new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, 'i'));
  return found ? (found[1] !== undefined ? found[1] : found[2]) : null;
}

const text = loadTemplate('escalationlist.html');
const rowStart = text.indexOf('<cv_nextrow>');
const rowEnd = text.indexOf('</cv_nextrow>');
const head = text.slice(0, rowStart);
const row = text.slice(rowStart + '<cv_nextrow>'.length, rowEnd);
const tail = text.slice(rowEnd + '</cv_nextrow>'.length);

function tagsIn(part) {
  return [...new Set(part.match(/<\/?cv_[a-z]+>/g) || [])].sort();
}

test('each part carries the tags the list fills there', () => {
  assert.ok(rowStart > 0 && rowEnd > rowStart);
  const everywhere = ['<cv_name>', '<cv_refreshtime>', '<cv_sessionid>'];
  const inHead = ['<cv_esclflags>', '<cv_filterdates>', '<cv_filterdevice>', '<cv_filtermsg>',
                  '<cv_filtername>', '<cv_filterstatus>', '<cv_profile>', '<cv_reload>'];
  const inRow = ['<cv_chkbox>', '<cv_color>', '<cv_date>', '<cv_device>', '<cv_esclstatus>',
                 '<cv_eventid>', '<cv_eventtotal>', '<cv_message>', '<cv_profile>',
                 '<cv_status>'];
  for (const tag of tagsIn(head)) assert.ok(everywhere.includes(tag) || inHead.includes(tag), tag);
  for (const tag of tagsIn(row)) assert.ok(everywhere.includes(tag) || inRow.includes(tag), tag);
  for (const tag of tagsIn(tail)) {
    assert.ok(everywhere.includes(tag) || tag === '<cv_eventtotal>', tag);
  }
  for (const tag of inHead) assert.ok(head.includes(tag), tag);
  for (const tag of inRow) assert.ok(row.includes(tag), tag);
  assert.ok(tail.includes('<cv_eventtotal>'));
  // The event id cell opens a link that the template closes.
  assert.match(row, /<cv_eventid><\/a>/);
});

test('the reply form posts SId first, then the check boxes, then only close=close', () => {
  const forms = elements(text, 'form');
  assert.equal(forms.length, 1);
  assert.equal(attribute(forms[0], 'action'), 'SdxRemote.dll?EventAddReplyPage');
  assert.equal(attribute(forms[0], 'method').toLowerCase(), 'post');
  const formStart = text.indexOf(forms[0]);
  assert.ok(formStart < rowStart && text.indexOf('</form>') > rowEnd, 'rows inside the form');

  const named = (part) => ['input', 'select', 'textarea', 'button']
                              .flatMap((t) => elements(part, t))
                              .filter((c) => attribute(c, 'name') !== null);
  const before = named(text.slice(formStart, rowStart));
  assert.deepEqual(before.map((c) => [attribute(c, 'name'), attribute(c, 'value')]),
                   [['SId', '<cv_sessionid>']]);
  assert.equal(attribute(before[0], 'type'), 'hidden');
  assert.deepEqual(named(row), []);
  const after = named(tail.slice(0, tail.indexOf('</form>')));
  assert.deepEqual(after.map((c) => [attribute(c, 'name'), attribute(c, 'value')]),
                   [['close', 'close']]);
  // The acknowledge button posts nothing: an unnamed submit button.
  const buttons = elements(tail, 'button').filter((b) => attribute(b, 'type') === 'submit');
  assert.equal(buttons.length, 2);
  assert.ok(buttons.some((b) => attribute(b, 'name') === null));
  // Nowhere else may the word close be posted, as any "close" in the text closes.
  assert.equal((text.match(/name=["']?close|value=["']?close/gi) || []).length, 2);
});

test('the template is plain ASCII and refers to files of the site', () => {
  assert.ok(fs.readFileSync(path.join(kSiteDir, 'escalationlist.html')).every((b) => b < 0x80));
  const refs = [...elements(text, 'link').map((e) => attribute(e, 'href')),
                ...elements(text, 'script').map((e) => attribute(e, 'src'))];
  for (const ref of refs) assert.ok(fs.existsSync(path.join(kSiteDir, ref)), ref);
});
