// Virtual time for the node tests: timers fire in order of their time, one
// per turn of the event loop, and the clock jumps to each. A 30 s time-out
// costs nothing, and a run goes the same way every time.
export class VirtualClock {
  constructor() {
    this.nowMs = 0;
    this.timers = new Map();
    this.nextId = 1;
    this.order = 0;
    this.pumping = false;
  }

  now() {
    return this.nowMs;
  }

  setTimeout(fn, ms) {
    const id = this.nextId++;
    this.timers.set(id, { at: this.nowMs + Math.max(0, Math.floor(ms)), order: this.order++, fn });
    this.schedulePump();
    return id;
  }

  clearTimeout(id) {
    this.timers.delete(id);
  }

  schedulePump() {
    if (this.pumping) return;
    this.pumping = true;
    // setImmediate runs after every promise reaction: the core has gone as
    // far as it can before the clock moves on.
    setImmediate(() => {
      this.pumping = false;
      let first = null;
      for (const [id, timer] of this.timers)
        if (!first || timer.at < first.timer.at || (timer.at === first.timer.at && timer.order < first.timer.order))
          first = { id, timer };
      if (!first) return;
      this.timers.delete(first.id);
      this.nowMs = Math.max(this.nowMs, first.timer.at);
      first.timer.fn();
      if (this.timers.size > 0) this.schedulePump();
    });
  }
}
