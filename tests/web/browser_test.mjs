// The page in Debian's Chromium, headless, driven as a person would: Execute
// clicked, the status line and the boxes read, the unit's flash checked. The
// test page puts the stand-in MIDI ports backed by the simulated unit where
// Web MIDI would be; the shipped page meets the browser's own Web MIDI.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { startSiteServer } from './site_server.mjs';

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the test runs from ctest)`);
  return value;
}

const siteDir = need('LUMORA_WEB_SITE');
const simPath = need('LUMORA_WEB_SIM');
const imagesDir = need('LUMORA_WEB_IMAGES');
const shotsDir = need('LUMORA_WEB_SHOTS');
const executablePath = process.env.LUMORA_CHROMIUM ?? '/usr/bin/chromium';

const TEXT = Object.freeze({
  completed: 'Version update completed.',
  setUpdateMode: 'Please set the Version update mode.',
  deviceLost: 'Device disconnected or not answering. Execute again to start over.',
  standIn: 'This program carries stand-in firmware images',
  noWebMidi: 'This browser cannot reach MIDI devices.',
  refused: 'This page may not use MIDI devices with System Exclusive messages',
  unavailable: 'The browser could not start MIDI on this computer.',
  noPort: 'No MIDI port was found.',
  hashDiffers: 'The firmware images this page received are not the ones it was made with',
  allowed: 'allow-stand-in-images is on',
});

let server;
let browser;

before(async () => {
  server = await startSiteServer({ siteDir, simPath, imagesDir });
  await mkdir(shotsDir, { recursive: true });
  // Playwright starts the browser on a fresh temporary profile; nothing reaches out on its own.
  browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// A page in a context of its own; `grant` gives MIDI with SysEx to the origin.
async function openPage(address, { grant = true } = {}) {
  const context = await browser.newContext({ viewport: { width: 640, height: 520 } });
  if (grant) await context.grantPermissions(['midi', 'midi-sysex'], { origin: server.origin });
  const page = await context.newPage();
  const foreign = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== server.origin && url.protocol !== 'blob:' && url.protocol !== 'data:') foreign.push(request.url());
  });
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  await page.goto(`${server.origin}${address}`);
  await page.waitForFunction(() => document.body.dataset.page !== undefined);
  return { page, context, foreign, problems };
}

async function executeAndWait(page) {
  await page.click('#execute');
  await page.waitForFunction(() => ['completed', 'failed', 'interrupted'].includes(document.body.dataset.update)
    || document.getElementById('error-box').open, null, { timeout: 120000 });
}

async function errorBox(page) {
  await page.waitForSelector('#error-box[open]', { timeout: 120000 });
  const box = { caption: await page.textContent('#error-caption'), text: await page.textContent('#error-text'),
    guidance: await page.textContent('#error-guidance') };
  await page.click('#error-ok');
  await page.waitForFunction(() => document.body.dataset.update === 'failed');
  return box;
}

test('the stand-in unit updated: Execute clicked, the status read, the flash holds the images', async () => {
  const { page, context, foreign, problems } = await openPage('/test/index.html');
  assert.equal(await page.evaluate(() => document.body.dataset.page), 'ready');
  await executeAndWait(page);
  assert.equal(await page.evaluate(() => document.body.dataset.update), 'completed');
  assert.equal(await page.textContent('#status'), TEXT.completed);
  assert.equal(await page.textContent('#step'), '9/9');
  assert.match(await page.textContent('#read-back'), /^The flash was read back before the finish/);
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'images');
  assert.equal(await page.isVisible('#record'), true, 'the record is offered');
  assert.equal(await page.isEnabled('#execute'), true);
  await page.screenshot({ path: path.join(shotsDir, 'web-page-completed.png') });
  assert.deepEqual(foreign, []);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the record offered for download is the update\'s JSON Lines', async () => {
  const { page, context } = await openPage('/test/index.html');
  await executeAndWait(page);
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'images');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
  const file = await download.path();
  const lines = (await readFile(file, 'utf8')).trim().split('\n').map((l) => JSON.parse(l));
  assert.equal(lines[0].kind, 'identity-request');
  assert.equal(lines.at(-1).outcome, 'completed');
  assert.equal(lines.at(-1).verified, true);
  assert.match(download.suggestedFilename(), /^lumora-update-.*\.jsonl$/);
  await context.close();
});

// Updates that end in the window's error box.
const failedRows = [
  { unit: 'not-in-update-mode', text: TEXT.setUpdateMode, flash: 'erased' },
  { unit: 'real', starts: TEXT.standIn, flash: 'erased' },
  { unit: 'pulled', text: TEXT.deviceLost, flash: 'other' },
];

for (const row of failedRows) {
  test(`error box: ${row.unit}`, async () => {
    const { page, context, problems } = await openPage(`/test/index.html?unit=${row.unit}`);
    await executeAndWait(page);
    const box = await errorBox(page);
    assert.equal(box.caption, 'Error');
    if (row.text) assert.equal(box.text, row.text);
    else assert.ok(box.text.startsWith(row.starts), box.text);
    assert.ok(box.guidance.length > 0, 'guidance below the error');
    assert.equal(await page.evaluate(() => globalThis.standIn.flash()), row.flash);
    assert.equal(await page.isEnabled('#execute'), true, 'the window is back to idle');
    if (row.unit === 'pulled') await page.screenshot({ path: path.join(shotsDir, 'web-page-disconnected.png') });
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test('a lost answer is made good: completed, the flash holds the images', async () => {
  const { page, context } = await openPage('/test/index.html?unit=lost-write');
  await executeAndWait(page);
  assert.equal(await page.textContent('#status'), TEXT.completed);
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'images');
  await context.close();
});

test('the expert\'s way past the stand-in guard is named on the page and lets the update through', async () => {
  const { page, context } = await openPage('/test/index.html?unit=real&allow-stand-in-images');
  assert.ok((await page.textContent('#stand-in-note')).startsWith(TEXT.allowed));
  assert.equal(await page.isVisible('#stand-in-note'), true);
  await executeAndWait(page);
  assert.equal(await page.textContent('#status'), TEXT.completed);
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'images');
  await context.close();
});

test('MIDI is asked for only when Execute is pressed', async () => {
  const { page, context } = await openPage('/test/index.html');
  await page.click('#rescan');
  assert.equal(await page.evaluate(() => globalThis.standIn.asked()), 0);
  await executeAndWait(page);
  assert.equal(await page.evaluate(() => globalThis.standIn.asked()), 1);
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'images');
  await context.close();
});

test('images whose hash differs are refused before anything is sent', async () => {
  const { page, context } = await openPage('/tampered/index.html');
  assert.equal(await page.evaluate(() => document.body.dataset.page), 'refused-images');
  assert.ok((await page.textContent('#notice')).startsWith(TEXT.hashDiffers));
  assert.equal(await page.isEnabled('#execute'), false);
  assert.equal(await page.evaluate(() => globalThis.standIn.sent()), 0);
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'erased');
  await context.close();
});

test('a browser without Web MIDI is told so', async () => {
  const { page, context } = await openPage('/test/index.html?nomidi');
  assert.equal(await page.evaluate(() => document.body.dataset.page), 'no-web-midi');
  assert.ok((await page.textContent('#notice')).startsWith(TEXT.noWebMidi));
  assert.equal(await page.isEnabled('#execute'), false);
  await context.close();
});

test('the shipped page, MIDI not allowed: Execute says permission was refused', async () => {
  const { page, context, foreign } = await openPage('/index.html', { grant: false });
  assert.equal(await page.evaluate(() => document.body.dataset.page), 'ready');
  await page.click('#execute');
  await page.waitForSelector('#notice:not([hidden])');
  assert.ok((await page.textContent('#notice')).startsWith(TEXT.refused));
  assert.deepEqual(foreign, []);
  await context.close();
});

test('the shipped page, MIDI allowed: the browser\'s own Web MIDI answers and the page says what it found', async () => {
  const { page, context } = await openPage('/index.html');
  await page.click('#execute');
  await page.waitForSelector('#notice:not([hidden])');
  const notice = await page.textContent('#notice');
  // Without a MIDI service the browser fails to start MIDI; with one, no unit is there.
  assert.ok(notice.startsWith(TEXT.unavailable) || notice.startsWith(TEXT.noPort), notice);
  await context.close();
});

test('About names the product and, in a stand-in build, what its images are for', async () => {
  const { page, context } = await openPage('/test/index.html');
  assert.equal(await page.textContent('#about'), 'About Lumora Updater...');
  await page.click('#about');
  await page.waitForSelector('#about-box[open]');
  assert.equal(await page.textContent('#about-title'), 'Lumora Updater');
  assert.equal(await page.isVisible('#about-note'), true);
  assert.match(await page.textContent('#about-note'), /stand-in firmware images: it updates the simulated unit only/);
  assert.match(await page.textContent('#title'), /stand-in images$/);
  await page.click('#about-ok');
  assert.equal(await page.isVisible('#about-box'), false);
  await context.close();
});

test('leaving the page during an update asks first, and staying lets the update finish', async () => {
  // A unit that takes 3 ms over each chunk, so the update is still writing when the page is left.
  const { page, context } = await openPage('/test/index.html?timing=0,1,0,3');
  await page.click('#execute');
  await page.waitForFunction(() => document.getElementById('status').value.startsWith('Data transmit'));
  const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.type());
    await dialog.dismiss();
  }));
  await page.close({ runBeforeUnload: true });
  const none = new Promise((resolve) => setTimeout(() => resolve('no question'), 10000));
  assert.equal(await Promise.race([asked, none]), 'beforeunload');
  await page.waitForFunction(() => document.body.dataset.update === 'completed', null, { timeout: 120000 });
  assert.equal(await page.evaluate(() => globalThis.standIn.flash()), 'images');
  await context.close();
});
