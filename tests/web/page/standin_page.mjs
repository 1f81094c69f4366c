// Loaded by the test page before the page's own script: puts the stand-in
// MIDI ports, backed by the simulated unit, where the browser's Web MIDI
// would be, and gives the test a look at the unit's flash. Query parameters
// choose the unit: unit=plain|not-in-update-mode|real|lost-write|pulled and
// timing=..., and nomidi takes Web MIDI away altogether.
import { ACTION, createStandInMidi, KIND } from '../standin_midi.mjs';
import { expectedFlash, firstDifference, IMAGE_PLACES, isErased } from '../expected_flash.mjs';
import { createRealClock } from '../real_clock.mjs';

const params = new URLSearchParams(location.search);

const UNITS = {
  'plain': {},
  'not-in-update-mode': { updateMode: false },
  'real': { realUnit: true },
  'lost-write': { faults: [{ kind: KIND.Write, first: 9, action: ACTION.Drop }] },
  'pulled': {},
};
// The unit takes a millisecond over each message unless the address asks
// for another timing: timing=bytesPerSecond,replyDelayMs,eraseMsPer4K,writeMsPerChunk.
const timing = (params.get('timing') ?? '0,1,0,0').split(',').map(Number);
for (const unit of Object.values(UNITS)) unit.timing ??= timing;

const realClock = createRealClock();

if (params.has('nomidi')) {
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { value: undefined, configurable: true });
} else {
  const unitName = params.get('unit') ?? 'plain';
  const ready = globalThis.createSimUnit().then((sim) => {
    const midi = createStandInMidi({ sim, clock: realClock, unit: UNITS[unitName], otherPorts: ['Midi Through Port-0'] });
    if (unitName === 'pulled') {
      // The cable pulled a few milliseconds after the 40th write reached the unit.
      const output = midi.access.outputs.get('out-unit');
      const send = output.send;
      let pulled = false;
      output.send = (data) => {
        send(data);
        if (!pulled && midi.received(KIND.Write) >= 40) {
          pulled = true;
          setTimeout(() => midi.disconnect(), 3);
        }
      };
    }
    return midi;
  });
  let asked = 0;
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', {
    configurable: true,
    value: async (options) => {
      asked += 1;
      return (await ready).navigator.requestMIDIAccess(options);
    },
  });
  globalThis.standIn = {
    asked: () => asked,
    sent: async () => (await ready).sent.length,
    // How the unit's flash stands against the images: 'images', 'erased' or 'other'.
    flash: async () => {
      const midi = await ready;
      const images = new Map();
      for (const { id } of IMAGE_PLACES) {
        const response = await fetch(`images/${id}.bin`);
        images.set(id, new Uint8Array(await response.arrayBuffer()));
      }
      const flash = midi.flash();
      if (firstDifference(flash, expectedFlash(images)) === -1) return 'images';
      return isErased(flash) ? 'erased' : 'other';
    },
  };
}
