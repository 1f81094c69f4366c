// The site as it ships: exactly its files, none of the tests' stand-ins, a
// strict Content-Security-Policy, nothing from another origin, and the
// resource file's hash pinned.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

const siteDir = process.env.LUMORA_WEB_SITE;
if (!siteDir) throw new Error('LUMORA_WEB_SITE is not set (the test runs from ctest)');

const SHIPPED = ['favicon.ico', 'index.html', 'lumora_core.js', 'lumora_core.wasm', 'midi_link.js', 'page.js',
  'pinned.js', 'updater.css', 'updater.res', 'updater_core.js'];
const TEXT_FILES = SHIPPED.filter((name) => /\.(html|js|css)$/.test(name));

async function text(name) {
  return readFile(path.join(siteDir, name), 'utf8');
}

test('the site holds exactly the shipped files', async () => {
  assert.deepEqual((await readdir(siteDir)).sort(), [...SHIPPED].sort());
});

// What only the tests have: the stand-in MIDI ports and the simulated unit.
const standInMarks = ['createStandInMidi', 'StandInPort', 'createSimUnit', 'sim_receive', 'sim_pop_due', 'standin_midi', 'standin_page'];

for (const mark of standInMarks) {
  test(`no shipped file carries ${mark}`, async () => {
    for (const name of SHIPPED) {
      const bytes = await readFile(path.join(siteDir, name));
      assert.equal(bytes.includes(Buffer.from(mark)), false, `${name} carries ${mark}`);
    }
  });
}

test('the page has a strict Content-Security-Policy', async () => {
  const html = await text('index.html');
  const match = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html);
  assert.ok(match, 'a policy');
  const directives = new Map(match[1].split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
  assert.deepEqual(directives.get('default-src'), ["'none'"]);
  assert.deepEqual(directives.get('script-src'), ["'self'", "'wasm-unsafe-eval'"]);
  for (const name of ['style-src', 'img-src', 'connect-src']) assert.deepEqual(directives.get(name), ["'self'"], name);
  assert.deepEqual(directives.get('base-uri'), ["'none'"]);
});

test('no inline script or style, and every script is the site\'s own', async () => {
  const html = await text('index.html');
  assert.doesNotMatch(html, /<script(?![^>]*\ssrc=)[^>]*>/, 'an inline script');
  assert.doesNotMatch(html, /<style/);
  assert.doesNotMatch(html, /\sstyle=/);
  assert.doesNotMatch(html, /\son[a-z]+=/, 'an inline handler');
  for (const [, src] of html.matchAll(/<script[^>]*\ssrc="([^"]+)"/g)) assert.ok(SHIPPED.includes(src), src);
});

for (const name of TEXT_FILES) {
  test(`${name} names no other origin`, async () => {
    const content = await text(name);
    assert.doesNotMatch(content, /\b(https?|wss?):\/\//, 'an absolute address');
    assert.doesNotMatch(content, /(src|href)=["']\/\//, 'a protocol-relative address');
    assert.doesNotMatch(content, /\beval\(|new Function\(/, 'code made from text');
  });
}

test('the hash pinned in the page is the resource file\'s', async () => {
  const pinned = /RESOURCE_SHA256 = '([0-9a-f]{64})'/.exec(await text('pinned.js'));
  assert.ok(pinned);
  const digest = createHash('sha256').update(await readFile(path.join(siteDir, 'updater.res'))).digest('hex');
  assert.equal(pinned[1], digest);
});
