// The page: its window, the refusal messages, and the update through the
// core when the user presses Execute. MIDI access (with SysEx) is asked for
// only then.
import { loadCore, ResourceError, ResourceRefusal } from './updater_core.js';
import { connectPorts, listPorts, MidiError, MidiRefusal, requestSysExAccess } from './midi_link.js';
import { RESOURCE_SHA256 } from './pinned.js';

// The window's texts by string-table id.
const IDS = Object.freeze({ ABOUT: 101, CANT_OPEN_MIDI_IN: 110, ERROR_CAPTION: 111, PRODUCT_NAME: 112,
  CANT_OPEN_MIDI_OUT: 113, IN_PROGRESS: 109 });

// The page's own words for what the window has no text for.
export const PAGE_TEXT = Object.freeze({
  [MidiRefusal.NoWebMidi]: 'This browser cannot reach MIDI devices. Open this page in a browser with Web MIDI, '
    + 'such as a current Chromium-based browser (Chrome, Edge, Opera), or Firefox with its site permission for MIDI.',
  [MidiRefusal.Refused]: 'This page may not use MIDI devices with System Exclusive messages, which the update '
    + 'needs. Allow MIDI for this page in the browser\'s site settings, then press Execute again.',
  [MidiRefusal.Unavailable]: 'The browser could not start MIDI on this computer. Check that the unit is connected '
    + 'and that no other program holds its ports, then press Execute again.',
  noPort: 'No MIDI port was found. Connect the unit, switch it on, then press Rescan Device.',
  notRecognised: 'The unit\'s ports were not recognised. Choose its MIDI IN and MIDI OUT, then press Execute again.',
  [ResourceRefusal.Unreachable]: 'The firmware images could not be loaded. Check the connection and reload the page.',
  [ResourceRefusal.HashDiffers]: 'The firmware images this page received are not the ones it was made with, so it '
    + 'sends nothing to the unit. Reload the page; if this stays, get the page again from where you got it.',
  [ResourceRefusal.Malformed]: 'The firmware images of this page cannot be used, so it sends nothing to the unit. '
    + 'Get the page again from where you got it.',
  permissionFirst: 'Press Execute: the browser asks whether this page may use MIDI devices, then lists them.',
  standInAllowed: 'allow-stand-in-images is on: the stand-in images may go to any unit, not only the simulated one.',
  standInBuild: 'This page carries stand-in firmware images: it updates the simulated unit only.',
  leaving: 'An update is running. Leaving now leaves the unit half written.',
});

const $ = (id) => document.getElementById(id);
const controls = {
  title: $('title'), notice: $('notice'), standInNote: $('stand-in-note'), input: $('midi-in'), output: $('midi-out'),
  rescan: $('rescan'), step: $('step'), status: $('status'), progress: $('progress'), execute: $('execute'),
  about: $('about'), record: $('record'), errorBox: $('error-box'), errorCaption: $('error-caption'),
  errorText: $('error-text'), errorGuidance: $('error-guidance'), aboutBox: $('about-box'), aboutTitle: $('about-title'),
  aboutNote: $('about-note'), readBack: $('read-back'),
};

let core = null;
let access = null;
let recordUrl = null;
let progressLow = 0;

function showNotice(text) {
  controls.notice.textContent = text;
  controls.notice.hidden = !text;
}

// An error box: the window's caption and text, the guidance below; resolves when closed.
function showErrorBox(text, guidance = '') {
  controls.errorCaption.textContent = core ? core.text(IDS.ERROR_CAPTION) || 'Error' : 'Error';
  controls.errorText.textContent = text;
  controls.errorGuidance.textContent = guidance;
  return new Promise((resolve) => {
    controls.errorBox.addEventListener('close', () => resolve(), { once: true });
    controls.errorBox.showModal();
  });
}

function setIdleControls(on) {
  controls.input.disabled = !on || controls.input.options.length === 0;
  controls.output.disabled = !on || controls.output.options.length === 0;
  controls.rescan.disabled = !on;
  controls.execute.disabled = !on;
}

const view = {
  showStep: (text) => { controls.step.value = text; },
  showStatus: (text) => { controls.status.value = text; },
  setProgressRange: (low, high) => {
    progressLow = low;
    controls.progress.max = Math.max(1, high - low);
  },
  setProgress: (position) => { controls.progress.value = Math.max(0, position - progressLow); },
  showError: (id, text, guidance) => showErrorBox(text, guidance),
  returnToIdle: () => setIdleControls(true),
  enableExecute: (on) => { controls.execute.disabled = !on; },
};

// Fills one list with the ports' names, the unit's pre-selected; true when it was found.
function fillList(select, ports) {
  const before = select.value;
  select.replaceChildren();
  for (const port of ports) {
    const option = document.createElement('option');
    option.value = port.id;
    option.textContent = port.name;
    select.append(option);
  }
  const index = core.selectPort(ports.map((p) => p.name));
  if (index >= 0) select.selectedIndex = index;
  else if (ports.some((p) => p.id === before)) select.value = before;
  else select.selectedIndex = -1;
  return index >= 0;
}

function refreshPortLists() {
  const inputs = listPorts(access.inputs);
  const outputs = listPorts(access.outputs);
  const found = fillList(controls.input, inputs) && fillList(controls.output, outputs);
  setIdleControls(true);
  if (inputs.length === 0 || outputs.length === 0) showNotice(PAGE_TEXT.noPort);
  else if (!found) showNotice(PAGE_TEXT.notRecognised);
  else showNotice('');
  return inputs.length > 0 && outputs.length > 0 && controls.input.value !== '' && controls.output.value !== '';
}

async function ensureAccess() {
  if (access) return true;
  try {
    access = await requestSysExAccess(globalThis.navigator);
  } catch (error) {
    showNotice(PAGE_TEXT[error instanceof MidiError ? error.refusal : MidiRefusal.Unavailable]);
    return false;
  }
  const previous = access.onstatechange;
  access.onstatechange = (event) => {
    if (typeof previous === 'function') previous(event);
    if (!core.running()) refreshPortLists();
  };
  return true;
}

function offerRecord() {
  if (recordUrl) URL.revokeObjectURL(recordUrl);
  recordUrl = URL.createObjectURL(new Blob([core.record()], { type: 'application/jsonl' }));
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  controls.record.href = recordUrl;
  controls.record.download = `lumora-update-${stamp}.jsonl`;
  controls.record.hidden = false;
}

async function onExecute() {
  if (core.running()) {
    await showErrorBox(core.text(IDS.IN_PROGRESS));
    return;
  }
  const firstAccess = !access;
  controls.execute.disabled = true;
  if (!(await ensureAccess())) {
    controls.execute.disabled = false;
    return;
  }
  // The first time, the lists are filled now; an update starts at once only
  // when both of the unit's ports were recognised.
  if (firstAccess && !refreshPortLists()) return;
  const inputId = controls.input.value;
  const outputId = controls.output.value;
  // A port chosen but gone since cannot be opened, as on the desktop.
  const present = (map, id) => Boolean(id) && map.get(id) !== undefined && map.get(id).state !== 'disconnected';
  if (!present(access.outputs, outputId)) {
    await showErrorBox(core.text(IDS.CANT_OPEN_MIDI_OUT));
    setIdleControls(true);
    return;
  }
  if (!present(access.inputs, inputId)) {
    await showErrorBox(core.text(IDS.CANT_OPEN_MIDI_IN));
    setIdleControls(true);
    return;
  }
  const release = connectPorts(access, inputId, outputId, core);
  showNotice('');
  setIdleControls(false);
  controls.record.hidden = true;
  controls.readBack.hidden = true;
  document.body.dataset.update = 'running';
  const end = await core.execute();
  release();
  // Below a completed update: whether the flash was read back and equal.
  const outcome = end === 'completed' ? core.outcome() : null;
  controls.readBack.textContent = outcome ? outcome.readBackText : '';
  controls.readBack.hidden = !controls.readBack.textContent;
  document.body.dataset.update = end;
  offerRecord();
  if (end !== 'failed') setIdleControls(true);
}

function onRescan() {
  if (!access) {
    showNotice(PAGE_TEXT.permissionFirst);
    return;
  }
  refreshPortLists();
}

function onAbout() {
  controls.aboutTitle.textContent = core ? core.text(IDS.PRODUCT_NAME) : 'Lumora Updater';
  controls.aboutBox.showModal();
}

async function fetchResources() {
  try {
    const response = await fetch('updater.res', { cache: 'no-store', credentials: 'same-origin' });
    if (!response.ok) return null;
    return new Uint8Array(await response.arrayBuffer());
  } catch {
    return null;
  }
}

async function start() {
  controls.about.addEventListener('click', onAbout);
  if (typeof globalThis.navigator?.requestMIDIAccess !== 'function') {
    showNotice(PAGE_TEXT[MidiRefusal.NoWebMidi]);
    document.body.dataset.page = 'no-web-midi';
    return;
  }
  try {
    core = await loadCore({ createModule: globalThis.createLumoraCore, resourceBytes: await fetchResources(),
      pinnedHash: RESOURCE_SHA256 });
  } catch (error) {
    showNotice(PAGE_TEXT[error instanceof ResourceError ? error.refusal : ResourceRefusal.Malformed]);
    document.body.dataset.page = 'refused-images';
    return;
  }
  core.setView(view);
  const about = core.text(IDS.ABOUT).replace('(&A)', '');
  if (about) controls.about.textContent = about;
  if (core.standInImages()) {
    controls.title.textContent += ' \u2014 stand-in images';
    controls.aboutNote.textContent = PAGE_TEXT.standInBuild;
    controls.aboutNote.hidden = false;
  }
  if (new URLSearchParams(location.search).has('allow-stand-in-images')) {
    core.allowStandInImages();
    controls.standInNote.textContent = PAGE_TEXT.standInAllowed;
    controls.standInNote.hidden = false;
  }
  controls.execute.addEventListener('click', onExecute);
  controls.rescan.addEventListener('click', onRescan);
  window.addEventListener('beforeunload', (event) => {
    if (!core.running()) return;
    event.preventDefault();
    event.returnValue = PAGE_TEXT.leaving;
  });
  // Left anyway: the worker ends without a word, as when the window closes.
  window.addEventListener('pagehide', () => { if (core.running()) core.close(); });
  controls.execute.disabled = false;
  controls.rescan.disabled = false;
  document.body.dataset.page = 'ready';
}

start();
