// The operator's road through the pages as a person takes it: sign on, the menu, the filter
// page with its saved filters, a filtered list, closing two events from the list, the details
// page with a typed reply, log off. Every page is checked at phone and desktop width and for
// accessibility on the way.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {checkLayout, Demo, launchBrowser, signOn} from './demo.mjs';

let demo, browser;
before(async () => {
  demo = await Demo.start('road', {initOptions: ['--events', '40', '--seed', '7']});
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await demo?.stop();
});

async function openFilterPage(page) {
  await page.getByRole('link', {name: 'Event Viewer'}).click();
  await page.waitForLoadState('load');
  await assert.doesNotReject(page.getByRole('heading', {name: 'Event filter'}).waitFor());
}

// The ids of the open events the list shows, in list order.
async function openEventIds(page) {
  return page.evaluate(() => [...document.querySelectorAll('input[type=checkbox][name^=chk]')]
      .filter((box) => /Open/.test(box.closest('tr').querySelector('td.ev-state').textContent))
      .map((box) => box.value));
}

test('filter, save and load filters, list, close two events, reply, log off', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signOn(page, demo);
  await openFilterPage(page);
  await checkLayout(page, 'filter');

  // A filter saved under a name, made the default, loaded back, and deleted again.
  await page.getByLabel('Escalation states').selectOption(['0']);
  await page.getByLabel('Message contains').fill('please');
  await page.getByLabel('Save the filter above as').fill('Open ones');
  await page.getByRole('button', {name: 'Save filter'}).click();
  await page.waitForURL(/EventFilter/, {timeout: 15000});
  const saved = page.getByLabel('Saved filter');
  await assert.doesNotReject(saved.locator('option', {hasText: 'Open ones'}).waitFor(
      {state: 'attached'}));

  await saved.selectOption({label: 'Open ones'});
  await page.getByRole('button', {name: 'Load', exact: true}).click();
  await page.waitForURL(/EventFilter/);
  await page.getByRole('button', {name: 'Make loaded filter my default'}).click();
  await page.waitForURL(/EventFilter/);
  await assert.doesNotReject(page.getByText('Your default: Open ones').waitFor());
  assert.equal(await page.getByLabel('Message contains').inputValue(), 'please');
  assert.deepEqual(await page.getByLabel('Escalation states').evaluate(
                       (select) => [...select.selectedOptions].map((o) => o.value)),
                   ['0']);

  // The filtered list: open events only.
  await page.getByRole('button', {name: 'List events'}).click();
  await page.waitForLoadState('load');
  await checkLayout(page, 'list');
  const open = await openEventIds(page);
  assert.ok(open.length >= 3, `open events listed: ${open}`);
  const [first, second] = open;

  // Ticked rows survive a reload of the page.
  await page.locator(`input[name^=chk][value="${first}"]`).first().check();
  await page.reload();
  assert.equal(await page.locator(`input[name^=chk][value="${first}"]`).first().isChecked(), true);
  await page.locator(`input[name^=chk][value="${second}"]`).first().check();

  // Closing asks first; the list then comes back without the two.
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', {name: 'Close events'}).click();
  await page.waitForURL(/sdxremote\.dll\?$/i);
  await page.waitForLoadState('load');
  const after = await openEventIds(page);
  assert.ok(!after.includes(first) && !after.includes(second), `still open: ${after}`);
  assert.ok(after.length > 0);

  // The details page of another open event, with a typed reply.
  const [details] = await Promise.all([
    context.waitForEvent('page'),
    page.locator(`a[href*="EventDetails"][href$="&${after[0]}"]`).first().click(),
  ]);
  await details.waitForLoadState('load');
  await checkLayout(details, 'details');
  await details.getByLabel('Your reply').fill('On my way to the boiler room');
  await details.getByRole('button', {name: 'Send reply'}).click();
  await details.waitForLoadState('load');
  await assert.doesNotReject(details.getByRole('cell', {name: 'On my way to the boiler room'})
                                 .waitFor());
  await assert.doesNotReject(details.getByText(/Open, , Time:/).waitFor());
  await details.close();

  // The saved filter goes again, and with it the default.
  await page.getByRole('link', {name: 'Filter', exact: true}).click();
  await page.waitForLoadState('load');
  await page.getByLabel('Saved filter').selectOption({label: 'Open ones'});
  await page.getByRole('button', {name: 'Delete', exact: true}).click();
  await page.waitForURL(/EventFilter/);
  assert.equal(await page.getByLabel('Saved filter').locator('option', {hasText: 'Open ones'})
                   .count(),
               0);
  // No default any more: the page shows its name as empty (the style sheet writes "none").
  assert.equal(await page.locator('.filter-state .filter-name').nth(1).textContent(), '');

  await page.getByRole('link', {name: 'Log off'}).click();
  await page.waitForLoadState('load');
  await assert.doesNotReject(page.getByLabel('Password').waitFor());
  await context.close();
});

test('the filter and reply forms work by keyboard alone', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signOn(page, demo);
  await openFilterPage(page);
  await page.getByLabel('Message contains').fill('');
  await page.getByLabel('Message contains').focus();
  await page.keyboard.type('please');
  // From the last filter field onwards, Tab reaches the list button; Enter lists.
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement?.textContent) === 'List events') break;
  }
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'List events');
  await page.keyboard.press('Enter');
  await page.waitForLoadState('load');
  await assert.doesNotReject(page.getByRole('heading', {name: 'Events'}).waitFor());

  const link = await page.locator('a[href*="EventDetails"]').first().getAttribute('href');
  await page.goto(`${demo.url}${link}`);
  await page.getByLabel('Your reply').focus();
  await page.keyboard.type('Checked by keyboard');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'close-box');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Send reply');
  await page.keyboard.press('Enter');
  await page.waitForLoadState('load');
  await assert.doesNotReject(page.getByRole('cell', {name: 'Checked by keyboard'}).waitFor());
  await context.close();
});
