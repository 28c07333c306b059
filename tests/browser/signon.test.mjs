// Signing on as an operator does: the sign-on page's script computes the digest, the menu
// follows, log off returns to the sign-on page and the old session is dead. Both pages are
// checked at phone and desktop width and for accessibility, and the form works by keyboard.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {checkLayout, Demo, kAnna, kAnnaPassword, launchBrowser, signOn} from './demo.mjs';

let demo, browser;
before(async () => {
  demo = await Demo.start('signon');
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await demo?.stop();
});

test('sign on, the menu, log off and the dead session', async () => {
  const page = await browser.newPage();
  await page.goto(`${demo.url}SdxRemote.dll`);
  await checkLayout(page, 'signon');

  await signOn(page, demo);
  await assert.doesNotReject(page.getByText(`Welcome, ${kAnna}`).waitFor());
  const viewer = page.getByRole('link', {name: 'Event Viewer'});
  const href = await viewer.getAttribute('href');
  const sid = /SId=(\d+)/.exec(href)[1];
  await checkLayout(page, 'menu');

  await page.getByRole('link', {name: 'Log off'}).click();
  await page.waitForLoadState('load');
  await assert.doesNotReject(page.getByLabel('Password').waitFor());

  // The menu's link of the ended session gets the timed-out page.
  await page.goto(`${demo.url}SdxRemote.dll?EventFilter&SId=${sid}`);
  await assert.doesNotReject(page.getByText('Session has timed out').waitFor());
  await page.close();
});

test('a wrong password is refused', async () => {
  const page = await browser.newPage();
  await signOn(page, demo, kAnna, 'not-the-password');
  await assert.doesNotReject(page.getByText('Incorrect Password, access denied').waitFor());
  await page.close();
});

test('the sign-on form works by keyboard alone', async () => {
  const page = await browser.newPage();
  await page.goto(`${demo.url}SdxRemote.dll`);
  // The first stop is the profile list (after any skip link), then the password.
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement?.id) === 'profile') break;
  }
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'profile');
  const anna = await page.locator('#profile option', {hasText: kAnna}).getAttribute('value');
  await page.selectOption('#profile', anna);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'typed-password');
  await page.keyboard.type(kAnnaPassword);
  await page.keyboard.press('Enter');
  await assert.doesNotReject(page.getByText(`Welcome, ${kAnna}`).waitFor());
  await page.close();
});
