// The page's core, link and view in node against the simulated unit compiled
// to WebAssembly, behind the stand-in MIDI ports, in virtual time.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ACTION, KIND } from './standin_midi.mjs';
import { VirtualClock } from './virtual_clock.mjs';
import { firstDifference, isErased } from './expected_flash.mjs';
import {
  afterReceived, imagesFlash, MidiRefusal, newCore, requestSysExAccess, resourceBytes, ResourceRefusal, runUpdate,
  sha256Hex,
} from './harness.mjs';

const TEXT = Object.freeze({
  illegalDevice: 'Illegal device connected.',
  setUpdateMode: 'Please set the Version update mode.',
  completed: 'Version update completed.',
  deviceLost: 'Device disconnected or not answering. Execute again to start over.',
  verifying: 'Verifying Flash memory.',
  writeTimeOut: 'Time out error(2)',
});

function recordLines(record) {
  return record.trim().split('\n').map((line) => JSON.parse(line));
}

// Whole updates that end completed: the flash equals the images.
const completedRows = [
  { name: 'a plain unit', unit: {} },
  { name: 'a write answer lost', unit: { faults: [{ kind: KIND.Write, first: 7, action: ACTION.Drop }] } },
  { name: 'an erase answer lost', unit: { faults: [{ kind: KIND.Erase, first: 2, action: ACTION.Drop }] } },
  {
    name: 'a copy of a write answer some cycles later',
    unit: { faults: [{ kind: KIND.Write, first: 3, action: ACTION.Duplicate, delayMs: 120 }] },
  },
  { name: 'a chunk refused twice', unit: { faults: [{ kind: KIND.Write, first: 10, count: 2, action: ACTION.Refuse }] } },
  { name: 'a write stored with a weak bit', unit: { faults: [{ kind: KIND.Write, first: 12, action: ACTION.WeakBit }] } },
  { name: 'a unit from the shop with the expert\'s allowance', unit: { realUnit: true }, allowStandIn: true },
];

for (const row of completedRows) {
  test(`completed: ${row.name}`, async () => {
    const run = await runUpdate({ unit: row.unit, allowStandIn: row.allowStandIn });
    assert.equal(run.end, 'completed');
    assert.equal(firstDifference(run.flash, imagesFlash), -1, 'the flash holds the images');
    assert.equal(run.view.status, TEXT.completed);
    assert.ok(run.view.statuses.includes(TEXT.verifying), 'the read-back ran');
    assert.deepEqual(run.view.errors, []);
    assert.equal(run.outcome.verified, true);
    assert.equal(run.view.steps.at(-1), '9/9');
    assert.equal(run.view.idle, 1);
    assert.equal(run.midi.received(KIND.Finish), 1);
  });
}

// Updates that end in an error box, with the window's text and its guidance.
const failedRows = [
  {
    name: 'not in update mode',
    unit: { updateMode: false },
    text: TEXT.setUpdateMode,
    erased: true,
  },
  {
    name: 'stand-in images and a unit from the shop',
    unit: { realUnit: true },
    textId: 120,
    erased: true,
  },
];

for (const row of failedRows) {
  test(`failed: ${row.name}`, async () => {
    const run = await runUpdate({ unit: row.unit });
    assert.equal(run.end, 'failed');
    assert.equal(run.view.errors.length, 1, 'one box');
    const [box] = run.view.errors;
    if (row.text) assert.equal(box.text, row.text);
    if (row.textId) assert.equal(box.id, row.textId);
    assert.ok(box.guidance.length > 0, 'guidance below the error');
    assert.equal(run.midi.received(KIND.Erase), 0, 'nothing erased');
    assert.equal(run.midi.received(KIND.Write), 0, 'nothing written');
    assert.ok(isErased(run.flash), 'the flash is as it was');
    assert.equal(run.view.idle, 1);
    const last = recordLines(run.record).at(-1);
    assert.equal(last.outcome, 'failed');
    assert.equal(last.error, box.text);
  });
}

test('a port that goes away during the writes ends the update at once with the lost-device box', async () => {
  let lostAt = -1;
  const run = await runUpdate({
    during: ({ midi, clock }) =>
      afterReceived(midi, clock, KIND.Write, 40, 3, () => {
        lostAt = clock.now();
        midi.disconnect();
      }),
  });
  assert.equal(run.end, 'failed');
  assert.equal(run.view.errors.length, 1);
  assert.equal(run.view.errors[0].text, TEXT.deviceLost);
  assert.ok(run.view.errors[0].guidance.length > 0);
  assert.equal(run.outcome.linkLost, true);
  assert.equal(run.outcome.flashChanged, true);
  assert.notEqual(firstDifference(run.flash, imagesFlash), -1, 'the flash cannot hold every image');
  assert.equal(run.midi.received(KIND.Finish), 0);
  // At once: no time-out ran out first.
  assert.ok(run.clock.now() - lostAt < 1000, `ended ${run.clock.now() - lostAt} ms after the loss`);
});

// Whatever else reaches MIDI IN or the port list during an update: the
// update completes and the flash holds the images.
const otherTrafficRows = [
  {
    name: 'active sensing and clock between the answers',
    during: ({ midi, clock }) => {
      const tick = () => {
        midi.inject([0xfe]);
        midi.inject([0xf8]);
        if (midi.received(KIND.Finish) === 0) clock.setTimeout(tick, 7);
      };
      clock.setTimeout(tick, 3);
    },
  },
  {
    name: 'a SysEx far longer than any answer',
    during: ({ midi, clock }) =>
      afterReceived(midi, clock, KIND.Write, 5, 1, () => {
        const long = new Uint8Array(20000).fill(0x01);
        long[0] = 0xf0;
        long[long.length - 1] = 0xf7;
        midi.inject(long);
      }),
  },
  {
    name: 'another device unplugged',
    during: ({ midi, clock }) => afterReceived(midi, clock, KIND.Write, 10, 2, () => midi.disconnectOther()),
  },
];

for (const row of otherTrafficRows) {
  test(`completed with ${row.name}`, async () => {
    const run = await runUpdate({ during: row.during });
    assert.equal(run.end, 'completed');
    assert.equal(firstDifference(run.flash, imagesFlash), -1);
    assert.deepEqual(run.view.errors, []);
    assert.equal(run.view.status, TEXT.completed);
  });
}

test('a unit that takes no more writes, yet answers its checkpoints, ends with the write time-out', async () => {
  const run = await runUpdate({ unit: { faults: [{ kind: KIND.Write, first: 30, count: 0, action: ACTION.Lose }] } });
  assert.equal(run.end, 'failed');
  assert.equal(run.view.errors.length, 1);
  assert.equal(run.view.errors[0].text, TEXT.writeTimeOut);
  assert.notEqual(firstDifference(run.flash, imagesFlash), -1);
  assert.equal(run.midi.received(KIND.Finish), 0);
});

test('leaving the page during an update ends it without a box', async () => {
  const run = await runUpdate({
    during: ({ midi, clock, core }) => afterReceived(midi, clock, KIND.Write, 20, 2, () => core.close()),
  });
  assert.equal(run.end, 'interrupted');
  assert.deepEqual(run.view.errors, []);
  assert.equal(run.midi.received(KIND.Finish), 0);
  assert.notEqual(firstDifference(run.flash, imagesFlash), -1);
  assert.equal(recordLines(run.record).at(-1).outcome, 'interrupted');
});

test('the record is the desktop\'s JSON Lines: every message, then how the update ended', async () => {
  const run = await runUpdate();
  assert.equal(firstDifference(run.flash, imagesFlash), -1);
  const lines = recordLines(run.record);
  const last = lines.at(-1);
  assert.equal(last.outcome, 'completed');
  assert.equal(last.error, '');
  assert.equal(last.verified, true);
  assert.equal(last.checkpoints, 'read');
  const messages = lines.slice(0, -1);
  assert.equal(messages.filter((l) => l.dir === 'sent').length, run.midi.sent.length, 'a line for every message sent');
  assert.equal(messages.filter((l) => l.dir === 'received').length, run.midi.delivered(), 'and every one received');
  assert.equal(messages.length, run.midi.sent.length + run.midi.delivered());
  assert.equal(messages[0].dir, 'sent');
  assert.equal(messages[0].kind, 'identity-request', 'the update starts with the Identity Request');
  for (let i = 1; i < lines.length; ++i) assert.ok(lines[i].ms >= lines[i - 1].ms, 'times never go back');
});

// The record replays as lumora-sim --replay plays it: the same update
// again, message for message, against the recorded answers.
const replayRows = [
  { name: 'a plain update', unit: {} },
  { name: 'an update with a lost write answer', unit: { faults: [{ kind: KIND.Write, first: 7, action: ACTION.Drop }] } },
];

for (const row of replayRows) {
  test(`the record replays: ${row.name}`, async () => {
    const first = await runUpdate({ unit: row.unit });
    assert.equal(first.end, 'completed');
    assert.equal(firstDifference(first.flash, imagesFlash), -1);
    const again = await runUpdate({ unit: { replay: first.record } });
    assert.equal(again.end, 'completed');
    assert.equal(firstDifference(again.flash, imagesFlash), -1);
    const replay = again.midi.replay();
    assert.equal(replay.departures, 0);
    assert.equal(replay.received, replay.recorded);
    assert.equal(replay.recorded, first.midi.sent.length);
  });
}

test('a record cut short is refused by the replay', async () => {
  const first = await runUpdate();
  assert.equal(firstDifference(first.flash, imagesFlash), -1);
  const cut = first.record.slice(0, first.record.length / 2);
  await assert.rejects(runUpdate({ unit: { replay: cut + '{"ms":' } }), /record refused/);
});

// The resource file is taken only with the pinned hash, and nothing is sent otherwise.
const resourceRows = [
  { name: 'one byte changed', bytes: () => { const b = resourceBytes.slice(); b[b.length - 1] ^= 1; return b; },
    refusal: ResourceRefusal.HashDiffers },
  { name: 'cut short', bytes: () => resourceBytes.slice(0, resourceBytes.length - 16), refusal: ResourceRefusal.HashDiffers },
  { name: 'not fetched', bytes: () => null, refusal: ResourceRefusal.Unreachable },
];

for (const row of resourceRows) {
  test(`resource file refused: ${row.name}`, async () => {
    await assert.rejects(newCore(new VirtualClock(), row.bytes()), (error) => error.refusal === row.refusal);
  });
}

// A file whose hash the page pins, yet which the core cannot use: refused all the same.
const unusableRows = [
  { name: 'no resource file at all', bytes: () => new Uint8Array(64).fill(0x5a) },
  { name: 'only the empty first entry, no images', bytes: () => resourceBytes.slice(0, 32) },
  { name: 'empty', bytes: () => new Uint8Array(0) },
];

for (const row of unusableRows) {
  test(`resource file unusable: ${row.name}`, async () => {
    const bytes = row.bytes();
    await assert.rejects(newCore(new VirtualClock(), bytes, await sha256Hex(bytes)),
      (error) => error.refusal === ResourceRefusal.Malformed);
  });
}

test('the page\'s texts come from the resource file\'s string table', async () => {
  const core = await newCore(new VirtualClock());
  assert.equal(core.text(108), TEXT.completed);
  assert.equal(core.text(111), 'Error');
  assert.equal(core.text(112), 'Lumora Updater');
  assert.equal(core.text(9999), '');
});

// The window's pre-selection rules, through the page's core.
const selectionRows = [
  { names: ['Midi Through Port-0', 'Lumora'], instance: 1, index: 1 },
  { names: ['USB Audio Device', 'Other'], instance: 1, index: 0 },
  { names: ['Midi Through Port-0'], instance: 1, index: -1 },
  { names: [], instance: 1, index: -1 },
  { names: ['Lumora', 'Lumora (2)'], instance: 2, index: 1 },
];

for (const row of selectionRows) {
  test(`pre-selection of ${JSON.stringify(row.names)} for instance ${row.instance}`, async () => {
    const core = await newCore(new VirtualClock());
    assert.equal(core.selectPort(row.names, row.instance), row.index);
  });
}

// What the browser says when asked for MIDI with SysEx, and the page's reading of it.
const permissionRows = [
  { name: 'no Web MIDI', navigator: {}, refusal: MidiRefusal.NoWebMidi },
  { name: 'no navigator', navigator: undefined, refusal: MidiRefusal.NoWebMidi },
  { name: 'permission refused', navigator: { requestMIDIAccess: async () => { throw new DOMException('x', 'NotAllowedError'); } },
    refusal: MidiRefusal.Refused },
  { name: 'MIDI service failed', navigator: { requestMIDIAccess: async () => { throw new DOMException('x', 'InvalidStateError'); } },
    refusal: MidiRefusal.Unavailable },
  { name: 'MIDI without SysEx', navigator: { requestMIDIAccess: async () => ({ sysexEnabled: false }) },
    refusal: MidiRefusal.Refused },
];

for (const row of permissionRows) {
  test(`MIDI access: ${row.name}`, async () => {
    await assert.rejects(requestSysExAccess(row.navigator), (error) => error.refusal === row.refusal);
  });
}

test('the access asked for carries SysEx', async () => {
  let asked = null;
  const access = { sysexEnabled: true, inputs: new Map(), outputs: new Map() };
  const got = await requestSysExAccess({ requestMIDIAccess: async (options) => { asked = options; return access; } });
  assert.equal(got, access);
  assert.deepEqual(asked, { sysex: true });
});
