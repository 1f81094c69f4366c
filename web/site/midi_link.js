// The page's MIDI side: asks the browser for MIDI with SysEx, lists the
// ports, and joins the chosen pair to the core (sends through MIDI OUT,
// every MIDI IN message to the core, a port that goes away ends the update).

// Why no MIDI access was had.
export const MidiRefusal = Object.freeze({
  NoWebMidi: 'no-web-midi', // the browser has no requestMIDIAccess
  Refused: 'refused', // the user or the browser's settings said no
  Unavailable: 'unavailable', // the browser could not start its MIDI service
});

export class MidiError extends Error {
  constructor(refusal) {
    super(refusal);
    this.refusal = refusal;
  }
}

// Asks for MIDI with SysEx; resolves to the MIDIAccess or throws a MidiError.
// `navigatorLike` is the page's navigator (the tests give their own).
export async function requestSysExAccess(navigatorLike) {
  if (!navigatorLike || typeof navigatorLike.requestMIDIAccess !== 'function')
    throw new MidiError(MidiRefusal.NoWebMidi);
  try {
    const access = await navigatorLike.requestMIDIAccess({ sysex: true });
    // A browser that gave MIDI without SysEx cannot update anything.
    if (access && access.sysexEnabled === false) throw new MidiError(MidiRefusal.Refused);
    return access;
  } catch (error) {
    if (error instanceof MidiError) throw error;
    // Only the kind of failure is looked at; the browser's own words never reach the user.
    const name = error && typeof error.name === 'string' ? error.name : '';
    if (name === 'NotAllowedError' || name === 'SecurityError') throw new MidiError(MidiRefusal.Refused);
    throw new MidiError(MidiRefusal.Unavailable);
  }
}

// The ports of one direction in the browser's order, as [{ id, name }].
export function listPorts(map) {
  const ports = [];
  if (!map || typeof map.forEach !== 'function') return ports;
  map.forEach((port) => {
    if (port && port.state !== 'disconnected')
      ports.push({ id: String(port.id), name: typeof port.name === 'string' ? port.name.slice(0, 256) : '' });
  });
  return ports;
}

// Joins MIDI IN `inputId` and MIDI OUT `outputId` of `access` to `core` for
// one update; returns a function that lets them go again, or null when a
// port is not there any more.
export function connectPorts(access, inputId, outputId, core) {
  const input = access.inputs.get(inputId);
  const output = access.outputs.get(outputId);
  if (!input || !output) return null;

  core.setSender((bytes) => {
    try {
      output.send(bytes);
      return 0;
    } catch {
      return -1;
    }
  });
  const onMessage = (event) => {
    const data = event && event.data;
    if (data instanceof Uint8Array) core.arrive(data);
  };
  const onState = (event) => {
    const port = event && event.port;
    if (!port || port.state !== 'disconnected') return;
    if (port.id === input.id || port.id === output.id) core.loseLink();
  };
  input.onmidimessage = onMessage;
  const previousState = access.onstatechange;
  access.onstatechange = (event) => {
    onState(event);
    if (typeof previousState === 'function') previousState(event);
  };
  return () => {
    input.onmidimessage = null;
    access.onstatechange = previousState;
    core.setSender(() => -1);
  };
}
