// The page's whole update against the simulated unit, in real time: the core
// in node beside the page in headless Chromium (Debian's chromium, Execute
// clicked), over the same stand-in link and the same unit timing, RUNS times
// each, alternating; the flash is checked after every run. Then the page's
// size. The page should take at most 1.5 times what the core takes in node.
//   node bench/web/page_speed.mjs [WEB_BUILD_DIR]     (default build/web)
//   RUNS=5  TIMING=bytesPerSecond,replyDelayMs,eraseMsPer4K,writeMsPerChunk (default 0,1,0,0)
// With BENCH_BUILD set to a bench build (cmake --preset bench), the terminal
// front end's whole update over a private jackd against lumora-sim is timed
// in the same run (bench/jack/update_speed.sh, RUNS=1), its --verify line
// being the one to set beside the page's, which always reads back.
import { spawnSync } from 'node:child_process';
import { readdir, readFile, stat } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build/web'));
const runs = Number(process.env.RUNS ?? 5);
const timing = (process.env.TIMING ?? '0,1,0,0').split(',').map(Number);
const GOAL = 1.5;

process.env.LUMORA_WEB_SITE ??= path.join(build, 'web/site');
process.env.LUMORA_WEB_SIM ??= path.join(build, 'web/lumora_sim_unit.js');
process.env.LUMORA_WEB_IMAGES ??= path.join(build, 'res/images');
for (const name of ['LUMORA_WEB_SITE', 'LUMORA_WEB_SIM', 'LUMORA_WEB_IMAGES']) {
  if (!(await stat(process.env[name]).catch(() => null))) {
    console.error(`missing ${process.env[name]}: build the web preset first`);
    process.exit(2);
  }
}

const tests = path.join(root, 'tests/web');
const { runUpdate, imagesFlash } = await import(path.join(tests, 'harness.mjs'));
const { firstDifference } = await import(path.join(tests, 'expected_flash.mjs'));
const { createRealClock } = await import(path.join(tests, 'real_clock.mjs'));
const { startSiteServer } = await import(path.join(tests, 'site_server.mjs'));
const { chromium } = createRequire(path.join(tests, 'package.json'))('playwright-core');

async function nodeRun() {
  const clock = createRealClock();
  const started = performance.now();
  const run = await runUpdate({ unit: { timing }, clock });
  const ms = performance.now() - started;
  clock.close();
  if (run.end !== 'completed' || firstDifference(run.flash, imagesFlash) !== -1)
    throw new Error(`node: the update ended ${run.end}, or the flash does not hold the images`);
  return ms;
}

async function browserRun(browser, origin) {
  const context = await browser.newContext();
  await context.grantPermissions(['midi', 'midi-sysex'], { origin });
  const page = await context.newPage();
  await page.goto(`${origin}/test/index.html?timing=${timing.join(',')}`);
  await page.waitForFunction(() => document.body.dataset.page === 'ready');
  const ms = await page.evaluate(() => new Promise((resolve) => {
    const started = performance.now();
    const watch = new MutationObserver(() => {
      if (['completed', 'failed', 'interrupted'].includes(document.body.dataset.update)) {
        watch.disconnect();
        resolve(performance.now() - started);
      }
    });
    watch.observe(document.body, { attributes: true });
    document.getElementById('execute').click();
  }));
  const status = await page.textContent('#status');
  const flash = await page.evaluate(() => globalThis.standIn.flash());
  await context.close();
  if (status !== 'Version update completed.' || flash !== 'images')
    throw new Error(`Chromium: "${status}", flash ${flash}`);
  return ms;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startSiteServer({ siteDir: process.env.LUMORA_WEB_SITE, simPath: process.env.LUMORA_WEB_SIM,
  imagesDir: process.env.LUMORA_WEB_IMAGES });
const browser = await chromium.launch({ executablePath: process.env.LUMORA_CHROMIUM ?? '/usr/bin/chromium',
  headless: true, args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'] });
const nodeMs = [];
const pageMs = [];
try {
  for (let i = 0; i < runs; ++i) {
    nodeMs.push(await nodeRun());
    pageMs.push(await browserRun(browser, server.origin));
  }
} finally {
  await browser.close();
  await server.close();
}

const round = (v) => Math.round(v);
console.log(`unit timing ${timing.join(',')}, ${runs} runs each`);
console.log(`core in node:         median ${round(median(nodeMs))} ms (${nodeMs.map(round).join(', ')})`);
console.log(`page in Chromium:     median ${round(median(pageMs))} ms (${pageMs.map(round).join(', ')})`);
const ratio = median(pageMs) / median(nodeMs);
console.log(`page / node:          ${ratio.toFixed(2)} (goal at most ${GOAL})`);

const site = process.env.LUMORA_WEB_SITE;
let code = 0;
let codeGzip = 0;
for (const name of (await readdir(site)).sort()) {
  if (!/\.(wasm|js)$/.test(name)) continue;
  const bytes = await readFile(path.join(site, name));
  code += bytes.length;
  codeGzip += gzipSync(bytes, { level: 9 }).length;
  console.log(`  ${name.padEnd(18)} ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzipped`);
}
console.log(`page code:            ${code} bytes, ${codeGzip} gzipped (the resource file with the images aside)`);

if (process.env.BENCH_BUILD) {
  const terminal = spawnSync('bash', [path.join(root, 'bench/jack/update_speed.sh'), process.env.BENCH_BUILD],
    { cwd: root, env: { ...process.env, RUNS: '1' }, encoding: 'utf8' });
  if (terminal.status !== 0) {
    console.error(`the terminal front end's run failed:\n${terminal.stderr}`);
    process.exit(2);
  }
  console.log('terminal front end over jackd (-p 64) against lumora-sim:');
  for (const line of terminal.stdout.trim().split('\n').filter((l) => l.startsWith('whole update')))
    console.log(`  ${line}`);
}
process.exit(ratio <= GOAL ? 0 : 1);
