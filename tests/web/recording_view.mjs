// A view that keeps what the page's window would have shown.
export class RecordingView {
  constructor() {
    this.steps = [];
    this.statuses = [];
    this.errors = [];
    this.range = [0, 100];
    this.position = 0;
    this.idle = 0;
    this.executeEnabled = true;
  }
  showStep(text) { this.steps.push(text); }
  showStatus(text) { this.statuses.push(text); }
  setProgressRange(low, high) { this.range = [low, high]; }
  setProgress(position) { this.position = position; }
  async showError(id, text, guidance) { this.errors.push({ id, text, guidance }); }
  returnToIdle() { this.idle += 1; }
  enableExecute(on) { this.executeEnabled = on; }
  get status() { return this.statuses.at(-1) ?? ''; }
}
