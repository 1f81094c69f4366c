// One update of the page's core against the simulated unit in node: the
// same modules the page loads, the stand-in MIDI ports, virtual time.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

import { createStandInMidi } from './standin_midi.mjs';
import { RecordingView } from './recording_view.mjs';
import { VirtualClock } from './virtual_clock.mjs';
import { expectedFlash, IMAGE_PLACES } from './expected_flash.mjs';

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the test runs from ctest)`);
  return value;
}

export const siteDir = need('LUMORA_WEB_SITE');
const simPath = need('LUMORA_WEB_SIM');
const imagesDir = need('LUMORA_WEB_IMAGES');

const site = (name) => import(pathToFileURL(path.join(siteDir, name)).href);
export const { loadCore, ResourceError, ResourceRefusal, sha256Hex } = await site('updater_core.js');
export const { requestSysExAccess, listPorts, connectPorts, MidiError, MidiRefusal } = await site('midi_link.js');
export const { RESOURCE_SHA256 } = await site('pinned.js');
// The modules' own glue is a classic script: the page loads it with a
// script element, node with require.
const require = createRequire(import.meta.url);
const createLumoraCore = require(path.join(siteDir, 'lumora_core.js'));
const createSimUnit = require(simPath);

export const resourceBytes = new Uint8Array(await readFile(path.join(siteDir, 'updater.res')));
const images = new Map();
for (const { id } of IMAGE_PLACES) images.set(id, new Uint8Array(await readFile(path.join(imagesDir, `${id}.bin`))));
export const imagesFlash = expectedFlash(images);

// The modules get their wasm bytes from here: node's fetch takes no file path.
const coreWasm = await readFile(path.join(siteDir, 'lumora_core.wasm'));
const simWasm = await readFile(simPath.replace(/\.js$/, '.wasm'));

export async function newCore(clock, bytes = resourceBytes, pinnedHash = RESOURCE_SHA256) {
  return loadCore({ createModule: createLumoraCore, resourceBytes: bytes, pinnedHash, clock,
    moduleOptions: { wasmBinary: coreWasm } });
}

export async function newSim() {
  return createSimUnit({ wasmBinary: simWasm });
}

// Runs one update as the page does after Execute: access with SysEx, the
// pre-selected ports joined to the core, then the update. `during` may set
// up faults of the link ({ midi, core, clock }) before the update starts.
// `clock` is virtual time unless a caller (the benchmark) gives real time.
export async function runUpdate({ unit = {}, allowStandIn = false, during, clock = new VirtualClock() } = {}) {
  const sim = await newSim();
  const midi = createStandInMidi({ sim, clock, unit, otherPorts: ['Midi Through Port-0'] });
  const core = await newCore(clock);
  const view = new RecordingView();
  core.setView(view);
  if (allowStandIn) core.allowStandInImages();
  const access = await requestSysExAccess(midi.navigator);
  const inputs = listPorts(access.inputs);
  const outputs = listPorts(access.outputs);
  const input = inputs[core.selectPort(inputs.map((p) => p.name))];
  const output = outputs[core.selectPort(outputs.map((p) => p.name))];
  if (!input || !output) throw new Error('the unit was not pre-selected');
  const release = connectPorts(access, input.id, output.id, core);
  if (during) during({ midi, core, clock });
  const end = await core.execute();
  release();
  return { end, view, outcome: core.outcome(), flash: midi.flash(), record: core.record(), midi, clock, core };
}

// Calls `action` once the unit has received the `count`-th message of
// `kind`, `afterMs` later on the clock.
export function afterReceived(midi, clock, kind, count, afterMs, action) {
  const output = midi.access.outputs.get('out-unit');
  const send = output.send;
  let done = false;
  output.send = (data) => {
    send(data);
    if (!done && midi.received(kind) >= count) {
      done = true;
      clock.setTimeout(action, afterMs);
    }
  };
}
