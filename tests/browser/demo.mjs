// The served demo of the browser tests: a data folder made by sendrix-sim, sdxhost with the
// real extension on a free loopback port, and Debian's chromium driven by playwright-core.
// The programs and folders come from the environment that CTest sets (see CMakeLists.txt).
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {cpSync, mkdirSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

import {chromium} from 'playwright-core';

const require = createRequire(import.meta.url);

export const env = {
  host: process.env.SDX_HOST,
  extension: process.env.SDX_EXTENSION,
  sim: process.env.SDX_SENDRIX_SIM,
  event: process.env.SDX_EVENT,
  site: process.env.SDX_SITE,
  scratch: process.env.SDX_BROWSER_TMP,
  screenshots: process.env.SDX_SCREENSHOTS || '',
  chromium: process.env.SDX_CHROMIUM || '/usr/bin/chromium',
};

export const kAnna = 'Anna Berg';
export const kAnnaPassword = 'demo';
export const kPhone = {width: 390, height: 844};
export const kDesktop = {width: 1280, height: 900};

export class Demo {
  // Makes the data folder with `initOptions` added to `sendrix-sim init`, then starts the host
  // with `extraEnv` added to its environment.
  static async start(name, {initOptions = ['--events', '40'], extraEnv = {}} = {}) {
    mkdirSync(env.scratch, {recursive: true});
    const demo = new Demo();
    demo.folder = mkdtempSync(path.join(env.scratch, `${name}-`));
    demo.data = path.join(demo.folder, 'data');
    // A copy of the site: the saved filters are written beside the templates.
    demo.site = path.join(demo.folder, 'site');
    cpSync(env.site, demo.site, {recursive: true});
    const init = spawnSync(env.sim, ['init', demo.data, '--templates', demo.site, ...initOptions],
                           {encoding: 'utf8'});
    if (init.status !== 0) throw new Error(`sendrix-sim init failed: ${init.stderr}`);
    demo.hostEnv = {
      ...process.env,
      SDX_EVHUB_INI: path.join(demo.data, 'evhub.ini'),
      SDX_CONFIG_DIR: demo.folder,
      ...extraEnv,
    };
    demo.host = spawn(env.host, ['--listen', '127.0.0.1:0', '--root', demo.site, '--extension',
                                 env.extension],
                      {env: demo.hostEnv, stdio: ['ignore', 'pipe', 'inherit']});
    demo.port = await new Promise((resolve, reject) => {
      let line = '';
      demo.host.stdout.on('data', (chunk) => {
        line += chunk.toString();
        const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(line);
        if (match) resolve(Number(match[1]));
      });
      demo.host.on('exit', (code) => reject(new Error(`sdxhost ended with ${code}`)));
    });
    demo.url = `http://127.0.0.1:${demo.port}/`;
    return demo;
  }

  async stop() {
    if (this.host && this.host.exitCode === null) {
      const ended = new Promise((resolve) => this.host.on('exit', resolve));
      this.host.kill('SIGTERM');
      await ended;
    }
    if (this.folder) rmSync(this.folder, {recursive: true, force: true});
  }
}

export async function launchBrowser() {
  // The background-networking switches keep chromium from reaching out to the network, which
  // a test machine does not have.
  return chromium.launch({
    executablePath: env.chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Signs on through the real sign-on page: its script computes the digest.
export async function signOn(page, demo, name = kAnna, password = kAnnaPassword) {
  await page.goto(`${demo.url}SdxRemote.dll`);
  await page.getByLabel('Profile').selectOption({label: name});
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', {name: /sign on/i}).click();
  await page.waitForLoadState('load');
}

// The serious and critical accessibility violations axe-core finds on the page.
export async function seriousViolations(page) {
  await page.addScriptTag({path: require.resolve('axe-core/axe.min.js')});
  const result = await page.evaluate(async () => window.axe.run(document));
  return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// Whether the page scrolls sideways at its current width.
export async function scrollsSideways(page) {
  return page.evaluate(
      () => document.documentElement.scrollWidth > document.documentElement.clientWidth + 1);
}

// Pairs of visible controls whose boxes overlap (one inside the other does not count).
export async function overlappingControls(page) {
  return page.evaluate(() => {
    const controls = [...document.querySelectorAll('a, button, input, select, textarea')].filter(
        (e) => e.type !== 'hidden' && e.getClientRects().length > 0);
    const boxes = controls.map((e) => e.getBoundingClientRect());
    const name = (e) => e.outerHTML.slice(0, 80);
    const overlaps = [];
    for (let i = 0; i < controls.length; ++i) {
      for (let j = i + 1; j < controls.length; ++j) {
        if (controls[i].contains(controls[j]) || controls[j].contains(controls[i])) continue;
        const a = boxes[i], b = boxes[j];
        const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (x > 1 && y > 1) overlaps.push(`${name(controls[i])} / ${name(controls[j])}`);
      }
    }
    return overlaps;
  });
}

// The layout checks of one page at phone and desktop width: no sideways scrolling, no
// overlapping controls, no serious accessibility violation. A screenshot of each width goes
// to SDX_SCREENSHOTS when that is set.
export async function checkLayout(page, shot) {
  for (const [width, size] of [['phone', kPhone], ['desktop', kDesktop]]) {
    await page.setViewportSize(size);
    assert.equal(await scrollsSideways(page), false, `${shot} scrolls sideways at ${width}`);
    assert.deepEqual(await overlappingControls(page), [], `${shot} at ${width}`);
    if (env.screenshots) {
      mkdirSync(env.screenshots, {recursive: true});
      // What the operator sees first, the way a screen shows it (sticky bars where they stay).
      await page.screenshot({path: path.join(env.screenshots, `${shot}-${width}.png`)});
    }
  }
  assert.deepEqual(await seriousViolations(page), [], `${shot}: accessibility`);
}
