// The core in the page: loads the WebAssembly module, hands it the resource
// file once its hash is the one pinned in the page, and joins it to a MIDI
// link, a view and a clock. The page and the tests use the same code; only
// what they pass in differs.

// The SHA-256 of `bytes` as lowercase hex.
export async function sha256Hex(bytes) {
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

// Why the resource file was not taken.
export const ResourceRefusal = Object.freeze({
  Unreachable: 'unreachable', // it could not be fetched
  HashDiffers: 'hash-differs', // its bytes are not the ones the page was built with
  Malformed: 'malformed', // the hash held, yet the core found it unusable
});

export class ResourceError extends Error {
  constructor(refusal) {
    super(refusal);
    this.refusal = refusal;
  }
}

// The real clock of the page.
export const pageClock = Object.freeze({
  now: () => performance.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id),
});

// One pending wait of the worker at a time: it ends at its deadline (the
// tick) or at a wake (a MIDI arrival, a lost port, a close).
class Waiter {
  constructor(clock) {
    this.clock = clock;
    this.pending = null;
  }

  wait(ms) {
    return new Promise((resolve) => {
      const timer = this.clock.setTimeout(() => this.end(), ms);
      this.pending = { resolve, timer };
    });
  }

  wake() {
    // Resolved after the current call into the core has returned: the core
    // looks again when its wait resumes, never inside the arrival.
    if (this.pending) queueMicrotask(() => this.end());
  }

  end() {
    const pending = this.pending;
    if (!pending) return;
    this.pending = null;
    this.clock.clearTimeout(pending.timer);
    pending.resolve();
  }
}

// Copies `bytes` into the module's memory for one call.
function withBytes(module, bytes, call) {
  const pointer = module._malloc(Math.max(bytes.length, 1));
  try {
    module.HEAPU8.set(bytes, pointer);
    return call(pointer, bytes.length);
  } finally {
    module._free(pointer);
  }
}

// Loads the module and the resource file. `createModule` is the module's
// factory, `resourceBytes` the fetched file (a Uint8Array, or null when the
// fetch failed), `pinnedHash` the hash the page carries. Throws a
// ResourceError when the file is refused, before anything could be sent.
export async function loadCore({ createModule, resourceBytes, pinnedHash, clock = pageClock, moduleOptions = {} }) {
  if (!resourceBytes) throw new ResourceError(ResourceRefusal.Unreachable);
  if ((await sha256Hex(resourceBytes)) !== pinnedHash) throw new ResourceError(ResourceRefusal.HashDiffers);

  const waiter = new Waiter(clock);
  const host = {
    send: () => -1,
    now: () => clock.now(),
    wait: (ms) => waiter.wait(ms),
    wake: () => waiter.wake(),
    showStep: () => {},
    showStatus: () => {},
    setProgressRange: () => {},
    setProgress: () => {},
    showError: async () => {},
    returnToIdle: () => {},
    enableExecute: () => {},
  };
  const module = await createModule({ ...moduleOptions, host });
  // The core keeps this buffer and reads the images in it where they lie.
  const pointer = module._malloc(Math.max(resourceBytes.length, 1));
  module.HEAPU8.set(resourceBytes, pointer);
  if (module._lumora_set_resources(pointer, resourceBytes.length) !== 1) throw new ResourceError(ResourceRefusal.Malformed);
  return new Core(module, host);
}

export const UpdateEnd = Object.freeze({ 0: 'completed', 1: 'failed', 2: 'interrupted', 3: 'not-started' });

export class Core {
  constructor(module, host) {
    this.module = module;
    this.host = host;
  }

  // The view: { showStep, showStatus, setProgressRange, setProgress,
  // showError (async, resolves when the box is closed), returnToIdle, enableExecute }.
  setView(view) {
    for (const name of ['showStep', 'showStatus', 'setProgressRange', 'setProgress', 'showError', 'returnToIdle', 'enableExecute'])
      this.host[name] = view[name].bind(view);
  }

  // The MIDI OUT side: `send(bytes)` gives 0 when the port took the message, -1 otherwise.
  setSender(send) {
    this.host.send = send;
  }

  arrive(bytes) {
    if (!(bytes instanceof Uint8Array) || bytes.length === 0) return;
    withBytes(this.module, bytes, (p, n) => this.module._lumora_arrive(p, n));
  }

  loseLink() {
    this.module._lumora_lose_link();
  }

  close() {
    this.module._lumora_close();
  }

  running() {
    return this.module._lumora_running() === 1;
  }

  standInImages() {
    return this.module._lumora_stand_in_images() === 1;
  }

  allowStandInImages() {
    this.module._lumora_allow_stand_in_images();
  }

  text(id) {
    return this.module.UTF8ToString(this.module._lumora_text(id));
  }

  // The index the window pre-selects among `names`, or -1.
  selectPort(names, instance = 1) {
    const encoder = new TextEncoder();
    const parts = names.map((n) => encoder.encode(n.replaceAll('\0', '')));
    const joined = new Uint8Array(parts.reduce((sum, p) => sum + p.length + 1, 0));
    let at = 0;
    for (const p of parts) {
      joined.set(p, at);
      at += p.length + 1;
    }
    return withBytes(this.module, joined, (p, n) => this.module._lumora_select_port(p, n, instance));
  }

  // One whole update; resolves to 'completed', 'failed', 'interrupted' or 'not-started'.
  async execute() {
    const end = await this.module.ccall('lumora_execute', 'number', [], [], { async: true });
    return UpdateEnd[end] ?? 'failed';
  }

  outcome() {
    const text = this.module.UTF8ToString(this.module._lumora_outcome());
    return text ? JSON.parse(text) : null;
  }

  record() {
    return this.module.UTF8ToString(this.module._lumora_record());
  }
}
