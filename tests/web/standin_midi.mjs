// A stand-in for the browser's MIDIAccess, backed by the simulated unit's
// module: what the page sends goes to the unit, its answers come back on MIDI
// IN when they are due by the clock. Only tests use it; the shipped page
// never has it.

const KIND = Object.freeze({
  IdentityRequest: 0, IdentityReply: 1, Acknowledgement: 2, ModeQuery: 3, Write: 4,
  Finish: 5, Erase: 6, ReadRequest: 7, Other: 8, Malformed: 9,
});
const ACTION = Object.freeze({
  Drop: 0, Refuse: 1, CorruptChecksum: 2, Delay: 3, Replace: 4, Duplicate: 5, Stall: 6, Lose: 7, WeakBit: 8,
});
export { KIND, ACTION };

class StandInPort extends EventTarget {
  constructor(access, id, name, type) {
    super();
    this.access = access;
    this.id = id;
    this.name = name;
    this.type = type;
    this.manufacturer = '';
    this.state = 'connected';
    this.connection = 'closed';
    this.onmidimessage = null;
  }
}

// `sim` is the simulated unit's module; `unit` sets it up before it starts:
// { timing: [bytesPerSecond, replyDelayMs, eraseMsPer4K, writeMsPerChunk],
//   updateMode, realUnit, faults: [{ kind, first, count, action, status, delayMs }],
//   replay: a record's text, answered as the recorded unit did }.
export function createStandInMidi({ sim, clock, unit = {}, inputName = 'Lumora', outputName = 'Lumora', otherPorts = [] }) {
  sim._sim_configure();
  const timing = unit.timing ?? [0, 1, 0, 0];
  sim._sim_set_timing(...timing);
  if (unit.updateMode === false) sim._sim_set_update_mode(0);
  if (unit.realUnit) sim._sim_answer_as_real_unit();
  for (const f of unit.faults ?? [])
    if (sim._sim_add_fault(f.kind, f.first ?? 1, f.count ?? 1, f.action, f.status ?? 0x30, f.delayMs ?? 0) !== 1)
      throw new Error('fault not taken');
  if (unit.replay !== undefined) {
    const bytes = new TextEncoder().encode(unit.replay);
    const pointer = sim._malloc(Math.max(bytes.length, 1));
    sim.HEAPU8.set(bytes, pointer);
    const taken = sim._sim_start_replay(pointer, bytes.length);
    sim._free(pointer);
    if (taken !== 1) throw new Error('record refused');
  } else {
    sim._sim_start();
  }

  const access = { inputs: new Map(), outputs: new Map(), sysexEnabled: true, onstatechange: null };
  const input = new StandInPort(access, 'in-unit', inputName, 'input');
  const output = new StandInPort(access, 'out-unit', outputName, 'output');
  for (const [i, name] of otherPorts.entries()) {
    access.inputs.set(`in-other-${i}`, new StandInPort(access, `in-other-${i}`, name, 'input'));
    access.outputs.set(`out-other-${i}`, new StandInPort(access, `out-other-${i}`, name, 'output'));
  }
  access.inputs.set(input.id, input);
  access.outputs.set(output.id, output);

  let deliveryTimer = null;
  let deliveryAt = -1;
  const sent = [];
  let delivered = 0;

  function deliverDue() {
    deliveryTimer = null;
    deliveryAt = -1;
    for (;;) {
      const length = sim._sim_pop_due(clock.now());
      if (length === 0) break;
      const bytes = sim.HEAPU8.slice(sim._sim_out(), sim._sim_out() + length);
      if (input.state === 'connected' && typeof input.onmidimessage === 'function') {
        delivered += 1;
        input.onmidimessage({ data: bytes, timeStamp: clock.now() });
      }
    }
    scheduleDelivery();
  }

  function scheduleDelivery() {
    const due = sim._sim_next_due();
    if (due < 0) return;
    if (deliveryTimer !== null && deliveryAt <= due) return;
    if (deliveryTimer !== null) clock.clearTimeout(deliveryTimer);
    deliveryAt = due;
    deliveryTimer = clock.setTimeout(deliverDue, Math.max(0, due - clock.now()));
  }

  output.send = (data) => {
    if (output.state !== 'connected') throw new DOMException('port is gone', 'InvalidStateError');
    const bytes = Uint8Array.from(data);
    sent.push(bytes);
    const pointer = sim._malloc(bytes.length);
    sim.HEAPU8.set(bytes, pointer);
    sim._sim_receive(pointer, bytes.length, clock.now());
    sim._free(pointer);
    scheduleDelivery();
  };

  // The unit's cable pulled: both ports go, and the access says so.
  function disconnect() {
    for (const port of [input, output]) {
      port.state = 'disconnected';
      if (typeof access.onstatechange === 'function') access.onstatechange({ port });
    }
  }

  // Another device on the same computer goes away: not the unit's business.
  function disconnectOther() {
    for (const port of [...access.inputs.values(), ...access.outputs.values()]) {
      if (port === input || port === output) continue;
      port.state = 'disconnected';
      if (typeof access.onstatechange === 'function') access.onstatechange({ port });
    }
  }

  // A message on MIDI IN that the unit did not send as an answer.
  function inject(bytes) {
    if (input.state === 'connected' && typeof input.onmidimessage === 'function')
      input.onmidimessage({ data: Uint8Array.from(bytes), timeStamp: clock.now() });
  }

  const navigator = { requestMIDIAccess: async (options) => {
    if (!options || options.sysex !== true) throw new DOMException('no sysex', 'NotAllowedError');
    return access;
  } };

  return {
    access,
    navigator,
    disconnect,
    disconnectOther,
    inject,
    sent,
    delivered: () => delivered,
    received: (kind) => sim._sim_received(kind),
    replay: () => ({ received: sim._sim_replay_received(), recorded: sim._sim_replay_recorded(),
      departures: sim._sim_replay_departures() }),
    flash: () => sim.HEAPU8.slice(sim._sim_flash(), sim._sim_flash() + sim._sim_flash_size()),
  };
}
