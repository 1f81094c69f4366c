// Real time for the stand-in unit's answers, in the page and in node alike.
// Browsers hold nested timers back to 4 ms each and node to 1 ms, which a
// unit on a cable is not: an answer due within a few milliseconds goes out
// through a message channel, looked at until its time has come.
const SHORT_MS = 16;

export function createRealClock() {
  const channel = new MessageChannel();
  const pending = new Map(); // id -> { at, fn }
  let nextId = 1;
  let posted = false;

  function post() {
    if (posted || pending.size === 0) return;
    posted = true;
    channel.port2.postMessage(0);
  }

  channel.port1.onmessage = () => {
    posted = false;
    const now = performance.now();
    for (const [id, entry] of [...pending]) {
      if (entry.at <= now && pending.has(id)) {
        pending.delete(id);
        entry.fn();
      }
    }
    post();
  };

  return {
    now: () => performance.now(),
    setTimeout(fn, ms) {
      if (ms >= SHORT_MS) return setTimeout(fn, ms);
      const id = `short-${nextId++}`;
      pending.set(id, { at: performance.now() + Math.max(0, ms), fn });
      post();
      return id;
    },
    clearTimeout(id) {
      if (typeof id === 'string') pending.delete(id);
      else clearTimeout(id);
    },
    // Lets node end once nothing is pending.
    close() {
      channel.port1.close();
      channel.port2.close();
    },
  };
}
