// A pause of the paging server's tables as an operator meets it: the list says the database is
// being updated, waits while the tables are closed, and completes once the pause ends.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {after, before, test} from 'node:test';

import {Demo, env, launchBrowser, signOn} from './demo.mjs';

// Pause events of this test's own, so that no other host or paging server sees them.
const kSuffix = `_browser_pause_${process.pid}`;

let demo, browser;
before(async () => {
  demo = await Demo.start('pause', {extraEnv: {SDX_OBJECT_NAME_SUFFIX: kSuffix}});
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await demo?.stop();
});

function pause(state) {
  const run = spawnSync(env.sim, ['pause', demo.data, state], {
    encoding: 'utf8',
    env: {...process.env, SDX_OBJECT_NAME_SUFFIX: kSuffix},
  });
  assert.equal(run.status, 0, `sendrix-sim pause ${state}: ${run.stderr}`);
}

test('a pause announced while the list is asked for shows its two lines, then the list', async () => {
  const page = await browser.newPage();
  await signOn(page, demo);
  await page.getByRole('link', {name: 'Event Viewer'}).click();
  await page.waitForLoadState('load');

  pause('on');
  try {
    const listed = page.getByRole('button', {name: 'List events'}).click();
    // The first line reaches the browser while the tables are closed and the page waits.
    await page.getByText('Database is being updated, one moment please...').waitFor();
    assert.equal(await page.locator('input[name^=chk]').count(), 0);
    await listed;
  } finally {
    pause('off');
  }
  await page.waitForLoadState('load');
  await assert.doesNotReject(page.getByText('Restarting quary from top...').waitFor());
  assert.ok(await page.locator('input[name^=chk]').count() > 0, 'the list completes');
  await page.close();
});
