// The page: it builds the dorvi-convert command line from its controls,
// shows it, and has the worker run it on the opened file. Every byte it
// offers for download comes from that run.
'use strict';

const $ = (id) => document.getElementById(id);
const view = { source: $('source-view'), grey: $('grey-view') };
const bars = [$('e1'), $('e2'), $('e3')];
const faceColour = getComputedStyle(document.body).backgroundColor;
const pageTitle = document.title;

const state = {
  name: null,          // the opened file's name
  isIcon: false,
  entries: [],         // item texts of an icon file
  statuses: [],        // status texts of its entries
  probing: false,      // the module holds the probe's colours of the shown picture
};

// What the module takes, as it describes itself (dorvi_describe): its
// options with their values and defaults, the presets, the output formats.
let described = { options: [], presets: [], formats: [] };
function optionNamed(name) { return described.options.find((o) => o.long === name); }
function defaultOf(name) { return optionNamed(name)?.default; }

// --- the worker, one request at a time; a newer conversion replaces one still waiting
let worker = null;
let nextId = 1;
const waiting = new Map();
let converting = false;
let pendingConvert = null;
let busyTimer = 0;
let settledCount = 0;
let linkTimer = 0;

// Typed fields convert when typing pauses (or at Enter): "4", "40" and
// "400x" on the way to a frame of 400x300 are no frames to complain about.
let typingTimer = 0;
const typingPause = 400;

// Tells a test (and anyone watching) that the page has shown everything it
// was asked for; not while typing waits for its pause, whose conversion is
// still to come.
function settle() {
  if (typingTimer) return;
  document.body.dataset.settled = String(++settledCount);
}

function startWorker() {
  return new Promise((resolve, reject) => {
    try {
      worker = new Worker('worker.js');
    } catch (error) {
      reject(error);
      return;
    }
    let started = false;
    worker.onerror = (event) => {
      const message = event.message || 'the converter stopped';
      if (!started) {
        reject(new Error(message));
        return;
      }
      // A failure the module could not report (its memory exhausted): say so,
      // and start a fresh one; the open file has to be opened again.
      showMessages(`The converter stopped (${message}). Open the picture again.`, true);
      for (const done of waiting.values()) done({ jobs: [], failed: true });
      waiting.clear();
      state.name = null;
      startWorker().catch(() => {});
    };
    worker.onmessage = (event) => {
      const reply = event.data;
      if (reply.type === 'ready') { started = true; resolve(); return; }
      if (reply.type === 'failed') { reject(new Error(reply.message)); return; }
      const done = waiting.get(reply.id);
      waiting.delete(reply.id);
      if (done) done(reply);
    };
  });
}

function ask(message, transfer = []) {
  message.id = nextId++;
  return new Promise((resolve) => {
    waiting.set(message.id, resolve);
    worker.postMessage(message, transfer);
  });
}

function setBusy(on) {
  document.body.dataset.busy = String(on);
  clearTimeout(busyTimer);
  if (on) busyTimer = setTimeout(() => { $('busy').hidden = false; }, 120);
  else $('busy').hidden = true;
}

// --- the command line
function baseNameOf(name) {
  const part = name.replace(/^.*[\/\\:]/, '');
  const dot = part.indexOf('.');
  return dot < 0 ? part : part.slice(0, dot);
}

// The levels in force: the chosen count, else the preset's, else four. Four
// levels take the three bars, two the first alone; sixteen take evenly
// spaced thresholds (or the picture's own), which no bar shows.
function levelsInForce() {
  const chosen = layoutControls.find((c) => c.dataset.option === 'levels');
  if (chosen && chosen.value !== '') return Number(chosen.value);
  return chosenPreset()?.levels ?? 4;
}
function barsInForce() { return bars.slice(0, { 2: 1, 4: 3 }[levelsInForce()] ?? 0); }
function thresholds() { return barsInForce().map((bar) => 255 - Number(bar.value)); }
let barsShownFor = 4;  // the count of levels the bars last stood for
function showBars() {
  // Another count of levels: the bars go to its default thresholds (two: 127; four: 191, 127, 63).
  if (levelsInForce() !== barsShownFor) {
    barsShownFor = levelsInForce();
    const defaults = barsShownFor === 2 ? [128] : [64, 128, 192];
    defaults.forEach((position, i) => { bars[i].value = String(position); });
    showThresholds();
  }
  const used = barsInForce();
  for (const bar of bars) bar.closest('label').hidden = !used.includes(bar);
  $('bar-hint-four').hidden = levelsInForce() !== 4;
  $('bar-hint-two').hidden = levelsInForce() !== 2;
  $('bar-hint-sixteen').hidden = levelsInForce() !== 16;
  $('levels-de').textContent = `${levelsInForce()} Graustufen`;
  $('levels-en').textContent = `${levelsInForce()} grey levels`;
}

// Further options typed by hand, split as a shell splits words: blanks
// between words, '...' and "..." (with \ before " and \ inside) keep
// blanks, a \ outside quotes keeps the next character. Words that cannot be
// split so are refused as such (`error`), not passed on in pieces.
function splitWords(text) {
  const words = [];
  let word = null;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
      continue;
    }
    word = word ?? '';
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) return { words, error: 'the options field has an unclosed quote' };
      word += text.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      let j = i + 1;
      for (; j < text.length && text[j] !== '"'; ++j) {
        if (text[j] === '\\' && j + 1 < text.length) ++j;
        word += text[j];
      }
      if (j >= text.length) return { words, error: 'the options field has an unclosed quote' };
      i = j;
    } else if (c === '\\') {
      if (i + 1 >= text.length) return { words, error: 'the options field ends in a lone \\' };
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (word !== null) words.push(word);
  return { words, error: null };
}
// The options that name or choose the outputs: the page names each
// download itself and offers every format by its own link, so typed ones
// would make a download disagree with its line.
const pageOwnsOptions = ['output', 'output-dir', 'bmp', 'format'];
function furtherOptions() {
  const extra = $('more-options');
  const split = extra ? splitWords(extra.value) : { words: [], error: null };
  if (split.error) return split;
  for (const word of split.words) {
    const name = word.startsWith('--') ? word.slice(2).split('=')[0] : null;
    const short = !name && /^-[^-]/.test(word) ? word[1] : null;
    const option = described.options.find((o) => (name !== null && o.long === name) || (short && o.short === short));
    if (option && pageOwnsOptions.includes(option.long)) {
      return { words: [], error: `--${option.long}: the page names and offers the outputs itself, each by its download` };
    }
  }
  return split;
}

// --- tone and the panel's greys, as --level, --contrast, --greys, --linear and --snap
const greyNames = ['white', 'light grey', 'dark grey', 'black'];
const greyFields = [];
// The gamma slider runs logarithmically from 0.1 to 10, 1 in the middle, in hundredths.
function gammaValue() { return Math.round(10 ** (Number($('tone-gamma').value) / 100) * 100) / 100; }
function plainGreys() { return (defaultOf('greys') || '255,170,85,0').split(',').map(Number); }
function greysText() { return greyFields.map((field) => field.value.trim()).join(','); }
function greysValid() {
  const greys = greyFields.map((field) => field.value.trim());
  if (!greys.every((g) => /^\d{1,3}$/.test(g) && Number(g) <= 255)) return null;
  const values = greys.map(Number);
  return values.every((g, i) => i === 0 || g < values[i - 1]) ? values : null;
}
function dithering() { return $('dither').value !== defaultOf('dither'); }

function toneArgs() {
  if (!optionNamed('level')) return [];
  const args = [];
  const black = Number($('tone-black').value);
  const white = Number($('tone-white').value);
  const gamma = gammaValue();
  if (black !== 0 || white !== 255 || gamma !== 1)
    args.push('--level', `${black},${white}` + (gamma !== 1 ? `,${gamma}` : ''));
  if (Number($('tone-contrast').value) !== 0) args.push('--contrast', $('tone-contrast').value);
  // The four greys' fields name four levels' greys; two or sixteen take their even greys here.
  if (levelsInForce() === 4 && greysText() !== defaultOf('greys')) args.push('--greys', greysText());
  // Both change how dithering works, and dorvi-convert takes them with a method only.
  if (dithering() && $('tone-linear').checked) args.push('--linear');
  if (dithering() && Number($('tone-snap').value) !== 0) args.push('--snap', $('tone-snap').value);
  return args;
}

function showTone() {
  $('tone-black-value').value = $('tone-black').value;
  $('tone-white-value').value = $('tone-white').value;
  $('tone-gamma-value').value = String(gammaValue());
  $('tone-contrast-value').value = $('tone-contrast').value;
  $('tone-snap-value').value = $('tone-snap').value;
  $('tone-snap').disabled = $('tone-linear').disabled = !dithering();
  const greys = greysValid();
  greyFields.forEach((field, i) => {
    const swatch = field.parentElement.querySelector('.swatch');
    swatch.style.background = greys ? `rgb(${greys[i]},${greys[i]},${greys[i]})` : 'transparent';
  });
}

function offerTone() {
  $('tone-box').hidden = !optionNamed('level');
  const plain = plainGreys();
  for (const [i, name] of greyNames.entries()) {
    const label = document.createElement('label');
    const field = document.createElement('input');
    field.id = 'grey-' + i;
    field.inputMode = 'numeric';
    field.value = String(plain[i]);
    field.setAttribute('aria-label', `the panel's ${name}`);
    field.addEventListener('input', () => {
      // The default thresholds of the panel's greys are their midpoints, as
      // dorvi-convert takes them: the bars move there.
      const greys = greysValid();
      if (greys) greys.slice(1).forEach((g, k) => { bars[k].value = String(255 - Math.floor((greys[k] + g) / 2)); });
      showThresholds();
      typed();
    });
    field.addEventListener('keydown', typedEnter);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    label.append(name, field, swatch);
    $('greys').append(label);
    greyFields.push(field);
  }
}

// A black point at or above the white point means nothing: the other gives way.
$('tone-black').addEventListener('input', () => {
  if (Number($('tone-black').value) >= Number($('tone-white').value))
    $('tone-white').value = String(Number($('tone-black').value) + 1);
});
$('tone-white').addEventListener('input', () => {
  if (Number($('tone-white').value) <= Number($('tone-black').value))
    $('tone-black').value = String(Number($('tone-white').value) - 1);
});
$('tone-reset').addEventListener('click', () => {
  for (const [id, value] of [['tone-black', 0], ['tone-white', 255], ['tone-gamma', 0], ['tone-contrast', 0],
                             ['tone-snap', 0]]) $(id).value = String(value);
  $('tone-linear').checked = false;
  plainGreys().forEach((g, i) => { greyFields[i].value = String(g); });
  requestConversion();
});

// The histogram of the fitted picture's toned brightness, each brightness a
// column, over the four levels' ranges in the panel's greys, with the
// thresholds as red lines; redrawn as the bars move, before the conversion.
let histogram = null;
let chosenThresholds = [];  // the thresholds the last conversion took, as the module hands them out
function drawHistogram() {
  const canvas = $('histogram');
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  const count = levelsInForce();
  // Sixteen levels: their even thresholds 239, 223, ..., 15 (the picture's own come back from the module).
  const marks = count !== 16 ? thresholds()
    : $('auto-thresholds').checked && chosenThresholds.length === 15 ? chosenThresholds
      : Array.from({ length: 15 }, (_, k) => 16 * (15 - k) - 1);
  const greys = count === 4 ? greysValid() || plainGreys()
    : Array.from({ length: count }, (_, k) => 255 - Math.floor(255 * k / (count - 1)));
  for (let x = 0; x < 256; ++x) {
    let level = 0;
    while (level < marks.length && x <= marks[level]) ++level;
    const v = Math.round(255 - (255 - greys[level]) * 0.35);
    g.fillStyle = `rgb(${v},${v},${v})`;
    g.fillRect(x, 0, 1, canvas.height);
  }
  if (histogram) {
    const counts = new Uint32Array(histogram.buffer, histogram.byteOffset, 256);
    const top = Math.sqrt(Math.max(1, ...counts));
    g.fillStyle = '#2050a0';
    for (let x = 0; x < 256; ++x) {
      if (counts[x] === 0) continue;
      const h = Math.max(1, Math.round(Math.sqrt(counts[x]) / top * (canvas.height - 2)));
      g.fillRect(x, canvas.height - h, 1, h);
    }
  }
  g.fillStyle = '#d00000';
  for (const t of marks) g.fillRect(t, 0, 1, canvas.height);
}

// The choices of the conversion, shared by the include file's and the bin file's command lines.
function conversionArgs() {
  // A preset first: the options after it override it.
  const args = [...presetArgs()];
  if ($('auto-thresholds').checked) args.push('--auto-thresholds');
  else if (thresholds().length > 0) args.push('-t', thresholds().join(','));
  args.push(...toneArgs());
  if (state.isIcon && state.entries.length > 0) args.push('-e', String($('icon-entries').selectedIndex));
  if ($('dither').value !== defaultOf('dither')) args.push('--dither', $('dither').value);
  if ($('invert').checked) args.push('--invert');
  if ($('frame').value.trim() !== frameInForce()) args.push('--frame', $('frame').value.trim());
  if ($('bit-order').value !== defaultOf('bit-order')) args.push('--bit-order', $('bit-order').value);
  for (const extra of layoutArgs()) args.push(...extra);
  return args;
}

function arrayArgs() {
  const args = [];
  if ($('ctype').value !== defaultOf('ctype')) args.push('--ctype', $('ctype').value);
  if ($('name').value !== '') args.push('--name', $('name').value);
  return args;
}

// The input last, after "--" when it would read as an option.
function inputArgs(name) { return name.startsWith('-') ? ['--', name] : [name]; }

// BaseName.EXT, unless that is the input itself, which dorvi-convert would
// refuse to overwrite: then BaseName-grey.EXT.
function outputName(name, extension) {
  const base = baseNameOf(name);
  return base + extension === name ? base + '-grey' + extension : base + extension;
}
function bmpName(name) { return outputName(name, '.bmp'); }
// -o only where the default name would be the input's.
function outputArgs(name, extension) {
  const file = outputName(name, extension);
  return file === baseNameOf(name) + extension ? [] : ['-o', file];
}

// The download links of the output formats the page has a place for; the
// formats themselves (names, extensions) are the module's. The first offered
// is the preset's own when one is chosen, else the default --format.
const formatLinks = {
  c: { link: 'save-include', type: 'text/plain' },
  bin: { link: 'save-bin', type: 'application/octet-stream' },
  png: { link: 'save-png', type: 'image/png' },
  xbm: { link: 'save-xbm', type: 'text/plain', extra: true },
  micropython: { link: 'save-micropython', type: 'text/x-python', extra: true },
  lvgl: { link: 'save-lvgl', type: 'text/plain', extra: true },
};
let formats = [];

function mainFormat() {
  const preset = described.presets.find((p) => p.name === presetArgs()[1]);
  return preset ? preset.format : defaultOf('format');
}
// The formats of drawing libraries only when asked for ("also"), each a conversion more.
function offeredFormats() {
  const main = mainFormat();
  const wanted = formats.filter((f) => !f.extra || f.name === $('extra-format').value);
  return [...wanted.filter((f) => f.name === main), ...wanted.filter((f) => f.name !== main)];
}

// The command line of one format; the first (`main`) also writes the BMP.
// A frame or canvas with a side over 255 takes two size bytes by itself in
// the formats that hold the size (the line shows it), unless a choice says
// otherwise: one size byte cannot hold the side.
function wideSizeArgs(format) {
  const sizes = described.formats.find((f) => f.name === format.name);
  const chosen = layoutControls.find((c) => c.dataset.option === 'size-bytes');
  if (!sizes || !sizes.sizeBytes || (chosen && chosen.value !== '')) return [];
  // A preset's own format holds its sizes as the preset says; another format's line follows the rule.
  if (presetArgs().length > 0 && format.name === mainFormat()) return [];
  const canvas = layoutControls.find((c) => c.dataset.option === 'canvas');
  const size = canvas && /^\d+x\d+$/.test(canvas.value.trim()) ? canvas.value.trim() : $('frame').value.trim();
  const sides = size.match(/^(\d+)x(\d+)$/);
  return sides && (Number(sides[1]) > 255 || Number(sides[2]) > 255) ? ['--size-bytes', '2'] : [];
}

function commandFor(format, name, main) {
  return [...conversionArgs(), ...wideSizeArgs(format), ...(format.name === 'c' ? arrayArgs() : []),
          ...(format.name === mainFormat() ? [] : ['--format', format.name]), ...outputArgs(name, format.extension),
          ...(main ? ['-b', bmpName(name)] : []), ...inputArgs(name)];
}
function commands(name) { return offeredFormats().map((format, i) => ({ format, args: commandFor(format, name, i === 0) })); }

function shellWord(word) {
  if (/^[A-Za-z0-9_@%+=:,.\/-]+$/.test(word)) return word;
  return "'" + word.replace(/'/g, "'\\''") + "'";
}
function shellLine(args) { return ['dorvi-convert', ...args].map(shellWord).join(' '); }

// --- the layout options of dorvi-convert, offered where the module takes
// them, with the values it names: the page offers what its core parses.
const layoutChoices = [
  { option: 'preset', label: 'preset' },
  { option: 'levels', label: 'grey levels' },
  { option: 'canvas', label: 'canvas' },
  { option: 'fit', label: 'fit' },
  { option: 'place', label: 'place' },
  { option: 'offset', label: 'offset' },
  { option: 'background', label: 'background' },
  { option: 'rotate', label: 'rotate' },
  { option: 'flip', label: 'flip' },
  { option: 'codes', label: 'codes' },
  { option: 'bpp', label: 'bits a pixel' },
  { option: 'planes', label: 'planes' },
  { option: 'row-align', label: 'row alignment' },
  { option: 'scan', label: 'scan' },
  { option: 'size-bytes', label: 'size bytes' },
];
const layoutControls = [];

// The select `select` offering the values of option `name`, its default chosen.
function fillChoices(select, name) {
  const option = optionNamed(name);
  if (!option || !option.choices) return;
  select.replaceChildren(...option.choices.map((value) => new Option(value, value)));
  select.value = option.default;
}

function offerOptions() {
  $('file-input').accept = [...described.pictures, 'image/*'].join(',');
  fillChoices($('dither'), 'dither');
  fillChoices($('bit-order'), 'bit-order');
  $('frame').value = defaultOf('frame');
  $('ctype').value = defaultOf('ctype');
  formats = optionNamed('format').choices.filter((name) => formatLinks[name]).map((name) => {
    const described_ = described.formats.find((f) => f.name === name);
    return { name, extension: described_.extension, ...formatLinks[name] };
  });
  $('save-png').hidden = !formats.some((f) => f.name === 'png');
  const box = $('layout-options');
  for (const choice of layoutChoices) {
    const option = optionNamed(choice.option);
    if (!option) continue;
    const values = choice.option === 'preset' ? described.presets.map((p) => p.name) : option.choices;
    if (values && values.length === 0) continue;
    const label = document.createElement('label');
    label.append(choice.label + ' ');
    let control;
    if (!values) {
      control = document.createElement('input');
      control.size = 10;
      control.placeholder = option.value;
      control.spellcheck = false;
      control.addEventListener('input', typed);
      control.addEventListener('keydown', typedEnter);
    } else {
      control = document.createElement('select');
      control.append(new Option('default', ''));
      for (const value of values) control.append(new Option(value, value));
      // A preset's frame stands in the frame field before its line is made;
      // its levels, or the chosen ones, take their bars.
      if (choice.option === 'preset') control.addEventListener('change', showPreset);
      if (choice.option === 'preset' || choice.option === 'levels') control.addEventListener('change', showBars);
      control.addEventListener('change', requestConversion);
    }
    control.id = 'layout-' + choice.option;
    control.dataset.option = choice.option;
    label.append(control);
    box.append(label);
    layoutControls.push(control);
    addHint(control, choice.option);
    if (choice.option === 'preset') {
      const about = document.createElement('span');
      about.className = 'hint about';
      about.id = 'preset-about';
      label.append(about);
    }
  }
  for (const [id, name] of [['dither', 'dither'], ['invert', 'invert'], ['auto-thresholds', 'auto-thresholds'],
                            ['frame', 'frame'], ['bit-order', 'bit-order'], ['ctype', 'ctype'], ['name', 'name'],
                            ['more-options', 'help']])
    if (name !== 'help') addHint($(id), name);
  showPreset();
  showBars();
}

// The frame the conversion takes without --frame: the preset's, else the default.
function chosenPreset() {
  const preset = layoutControls.find((c) => c.dataset.option === 'preset');
  return preset ? described.presets.find((p) => p.name === preset.value) : undefined;
}
function frameInForce() { return chosenPreset()?.frame ?? defaultOf('frame'); }
let shownFrame = null;  // the frame in force that the field showed last
function showPreset() {
  const preset = chosenPreset();
  // The field shows the frame in force, unless the user typed another.
  if ($('frame').value.trim() === shownFrame || shownFrame === null) $('frame').value = frameInForce();
  shownFrame = frameInForce();
  const about = $('preset-about');
  if (about) about.textContent = preset ? `${preset.panel}, ${preset.frame}, --format ${preset.format}: ` +
    `${preset.call} (${preset.source})` : 'no preset: the window\'s frame and layout';
}

// One line under each choice: what it does, from the option's own help.
function addHint(control, name) {
  const option = optionNamed(name);
  const label = control.closest('label');
  if (!option || !label) return;
  const hint = document.createElement('span');
  hint.className = 'hint';
  hint.textContent = option.help.replace(/\s*\n\s*/g, ' ');
  label.append(hint);
}

function presetArgs() {
  const preset = layoutControls.find((c) => c.dataset.option === 'preset');
  return preset && preset.value !== '' ? ['--preset', preset.value] : [];
}
function layoutArgs() {
  const args = [];
  for (const control of layoutControls) {
    const value = control.value.trim();
    if (value !== '' && control.dataset.option !== 'preset') args.push(['--' + control.dataset.option, value]);
  }
  const { words } = furtherOptions();
  if (words.length > 0) args.push(words);
  return args;
}

// --- drawing
function clearView(canvas) {
  const g = canvas.getContext('2d');
  g.fillStyle = faceColour;
  g.fillRect(0, 0, canvas.width, canvas.height);
}
function drawPicture(canvas, picture) {
  clearView(canvas);
  if (!picture || picture.width === 0 || picture.height === 0) return;
  const image = new ImageData(new Uint8ClampedArray(picture.rgba.buffer, picture.rgba.byteOffset,
                                                    picture.rgba.byteLength), picture.width, picture.height);
  canvas.getContext('2d').putImageData(image, 0, 0);
}

function showMessages(text, isError) {
  $('messages').textContent = text;
  $('messages').classList.toggle('error', isError);
}

// The download links. Their object URLs are made once the bars rest, or at
// the click at the latest: made on every step of a drag, they would cost more
// than the conversion.
const offered = {};
function setDownload(link, bytes, fileName, type) {
  const old = offered[link.id];
  if (old && old.url) URL.revokeObjectURL(old.url);
  offered[link.id] = bytes ? { bytes, type, url: null } : null;
  if (!bytes) {
    link.removeAttribute('href');
    return;
  }
  link.href = '#';
  link.download = fileName;
}
function makeUrl(link) {
  const offer = offered[link.id];
  if (!offer || offer.url) return;
  offer.url = URL.createObjectURL(new Blob([offer.bytes], { type: offer.type }));
  link.href = offer.url;
}
const links = ['save-include', 'save-bmp', 'save-bin', 'save-png', 'save-xbm', 'save-micropython', 'save-lvgl']
  .map((id) => $(id));
for (const link of links) link.addEventListener('click', () => makeUrl(link));
function clearDownloads() {
  for (const link of links) setDownload(link, null);
}

// --- the pixel probe: the position in the view and the loaded picture's colour
// there, in the module's words (the window's); one question at a time, the
// newest point asked next
let probeAsked = false;
let probeNext = null;
function askProbe(point) {
  if (probeAsked) { probeNext = point; return; }
  probeAsked = true;
  ask({ type: 'probe', x: point.x, y: point.y }).then((reply) => {
    probeAsked = false;
    if (reply.status === 0 && state.probing) $('status-probe').textContent = reply.text;
    const next = probeNext;
    probeNext = null;
    if (next) askProbe(next);
  });
}
for (const canvas of [view.source]) {
  canvas.addEventListener('mousemove', (event) => {
    if (!state.probing) return;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    askProbe({ x, y });
  });
}

// --- the conversion
function showThresholds() {
  bars.forEach((bar, i) => { $('t' + (i + 1)).value = String(255 - Number(bar.value)); });
  showTone();
  drawHistogram();
}

function showCommands() {
  const lines = ['command-line', 'command-line-2', 'command-line-3', 'command-line-4'].map((id) => $(id));
  for (const line of lines) {
    line.textContent = '';
    delete line.dataset.format;
  }
  if (!state.name) {
    lines[0].textContent = shellLine([...conversionArgs(), '-b', 'PICTURE.bmp', 'PICTURE.jpg']);
    return;
  }
  commands(state.name).forEach((job, i) => {
    lines[i].textContent = shellLine(job.args);
    lines[i].dataset.format = job.format.name;
  });
}

function typed() {
  showCommands();
  clearTimeout(typingTimer);
  typingTimer = setTimeout(() => {
    typingTimer = 0;
    requestConversion();
  }, typingPause);
}
function typedEnter(event) {
  if (event.key !== 'Enter' || !typingTimer) return;
  clearTimeout(typingTimer);
  typingTimer = 0;
  requestConversion();
}

function requestConversion() {
  showThresholds();
  showCommands();
  if (!state.name) return;
  const { error } = furtherOptions();
  if (error) {
    // Nothing is converted from words the page cannot split.
    showMessages(error + '.', true);
    clearDownloads();
    showResult(null);
    settle();
    return;
  }
  const jobs = commands(state.name);
  const request = { name: state.name, formats: jobs.map((job) => job.format), jobs: jobs.map((job) => job.args) };
  if (converting) {
    pendingConvert = request;
    return;
  }
  runConversion(request);
}

async function runConversion(request) {
  converting = true;
  setBusy(true);
  try {
    const started = performance.now();
    const reply = await ask({ type: 'convert', jobs: request.jobs });
    if (!reply.failed && request.name === state.name) {
      showConversion(request, reply.jobs);
      const decoded = reply.jobs.find((job) => job.views);
      if (decoded) showViews(decoded.views);
    }
    // From the request to the result drawn, and from the opening of a file
    // to its result, for the benchmark (bench/web_bench.mjs).
    performance.measure('dorvi-conversion', { start: started });
    if (performance.getEntriesByName('dorvi-open').length > 0) {
      performance.measure('dorvi-open-to-shown', 'dorvi-open');
      performance.clearMarks('dorvi-open');
    }
  } finally {
    converting = false;
    setBusy(false);
  }
  if (pendingConvert) {
    const next = pendingConvert;
    pendingConvert = null;
    runConversion(next);
  } else {
    clearTimeout(linkTimer);
    linkTimer = setTimeout(() => {
      if (converting) return;
      for (const link of links) makeUrl(link);
      settle();
    }, 150);
  }
}

function showConversion(request, results) {
  const [main] = results;
  const ok = main.status === 0;
  for (const format of formats) {
    const i = request.formats.indexOf(format);
    const result = results[i];
    // What the line writes is offered even where another of its outputs failed
    // (the BMP of a picture that fits to a side of 0), as dorvi-convert writes it.
    setDownload($(format.link), result && result.output.length > 0 ? result.output : null,
                outputName(state.name, format.extension), format.type);
  }
  setDownload($('save-bmp'), ok && main.bmp.length > 0 ? main.bmp : null, bmpName(state.name), 'image/bmp');
  // The thresholds the picture chose stand on the bars (threshold = 255 - position).
  if ($('auto-thresholds').checked && main.thresholds && main.thresholds.length === barsInForce().length) {
    barsInForce().forEach((bar, i) => { bar.value = String(255 - main.thresholds[i]); });
    showThresholds();
  }
  if (ok) showResult(main.grey);
  else showResult(null);
  histogram = ok && main.histogram && main.histogram.length === 1024 ? main.histogram : null;
  chosenThresholds = ok && main.thresholds ? [...main.thresholds] : [];
  placement = ok && main.placement ? main.placement : null;
  view.grey.classList.toggle('movable', placement !== null);
  const include = results[request.formats.findIndex((f) => f.name === 'c')];
  showIncludeText(include && include.output.length > 0 ? include.output : null);
  drawHistogram();
  // Each line's messages under the name of its file, so that a refusal of
  // one format does not read as the failure of another.
  const fileOf = (i) => described.formats.find((f) => f.name === request.formats[i].name)?.file ?? 'file';
  let text = main.messages;
  if (ok && main.messages === '') {
    text = `${shellWord(state.name)}: converted to ${main.grey.width} x ${main.grey.height} pixels ` +
           `in ${main.milliseconds.toFixed(1)} ms (the ${fileOf(0)} and the BMP of the first line).`;
  }
  results.slice(1).forEach((other, k) => {
    if (other.messages === '' || main.messages.includes(other.messages)) return;
    if (text !== '' && !text.endsWith('\n')) text += '\n';
    text += `The ${fileOf(k + 1)} of line ${k + 2}:\n${other.messages}`;
  });
  showMessages(text, !ok);
}

// The result pixel for pixel at a whole-number zoom, so that a fine
// pattern shows as the panel shows it; "fit" takes the largest zoom that
// fits the frame beside the other views (at least 1: a larger result scrolls).
let shownResult = null;
function zoomFor(picture) {
  const chosen = $('zoom').value;
  if (chosen !== 'fit') return Number(chosen);
  const frame = $('result-frame');
  const width = Math.max(1, frame.clientWidth - 4);
  const height = Math.max(1, Math.min(window.innerHeight * 0.75, 960) - 4);
  return Math.max(1, Math.min(Math.floor(width / picture.width), Math.floor(height / picture.height), 16));
}
function showResult(picture) {
  shownResult = picture && picture.width > 0 && picture.height > 0 ? picture : null;
  const canvas = view.grey;
  if (!shownResult) {
    canvas.width = canvas.height = 0;
    canvas.style.width = canvas.style.height = '0';
    $('grey-size').textContent = '';
    return;
  }
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
  }
  drawPicture(canvas, picture);
  placeResult();
}
function placeResult() {
  if (!shownResult) return;
  const zoom = zoomFor(shownResult);
  view.grey.style.width = shownResult.width * zoom + 'px';
  view.grey.style.height = shownResult.height * zoom + 'px';
  view.grey.dataset.zoom = String(zoom);
  $('grey-size').textContent = `${shownResult.width} x ${shownResult.height} pixels at ${zoom} x` +
    ($('invert').checked ? ', shown as a panel whose 0 is black shows the mirrored levels' : '');
}
$('zoom').addEventListener('change', placeResult);
window.addEventListener('resize', placeResult);

// --- dragging the picture on its canvas: the offset it lands at goes to the
// offset field, which the line shows as --offset; --place gives way to it.
let placement = null;  // where the last conversion put the picture on its canvas
let drag = null;
function layoutControl(name) { return layoutControls.find((c) => c.dataset.option === name); }
view.grey.addEventListener('pointerdown', (event) => {
  if (!placement || !layoutControl('offset')) return;
  drag = { x: event.clientX, y: event.clientY, from: placement };
  view.grey.setPointerCapture(event.pointerId);
  event.preventDefault();
});
view.grey.addEventListener('pointermove', (event) => {
  if (!drag) return;
  const zoom = Number(view.grey.dataset.zoom || 1);
  const x = drag.from.x + Math.round((event.clientX - drag.x) / zoom);
  const y = drag.from.y + Math.round((event.clientY - drag.y) / zoom);
  const offset = layoutControl('offset');
  if (offset.value === `${x},${y}`) return;
  offset.value = `${x},${y}`;
  const place = layoutControl('place');
  if (place) place.value = '';
  requestConversion();
});
for (const type of ['pointerup', 'pointercancel']) view.grey.addEventListener(type, () => { drag = null; });

// --- the include file's text, shown and copied as the download holds it
const includeLines = 400;
function showIncludeText(bytes) {
  const text = bytes ? new TextDecoder().decode(bytes) : '';
  const lines = text.split('\n');
  $('include-text').textContent = lines.length > includeLines
    ? lines.slice(0, includeLines).join('\n') + `\n... (${lines.length - includeLines} lines more: the copy and the download hold them all)`
    : text;
  $('copy-include').disabled = text === '';
  $('copy-state').textContent = '';
}
$('copy-include').addEventListener('click', async (event) => {
  event.preventDefault();
  const offer = offered['save-include'];
  if (!offer) return;
  try {
    await navigator.clipboard.writeText(new TextDecoder().decode(offer.bytes));
    $('copy-state').textContent = 'copied';
  } catch (error) {
    $('copy-state').textContent = 'the browser refused to copy: ' + error.message;
  }
});

function showViews(views) {
  state.probing = true;
  drawPicture(view.source, views.sourceView);
  if (!state.isIcon) $('source-caption').textContent = `${state.name} ${views.sourceWidth}x${views.sourceHeight}`;
}

// --- opening a file
async function openFile(file) {
  performance.mark('dorvi-open');
  state.name = null;
  state.probing = false;
  clearDownloads();
  clearView(view.source);
  showResult(null);
  showIncludeText(null);
  placement = null;
  histogram = null;
  drawHistogram();
  $('icon-box').hidden = true;
  $('icon-entries').replaceChildren();
  setBusy(true);
  // The file itself, not its bytes: the worker reads it where it lies.
  const reply = await ask({ type: 'open', file });
  setBusy(false);
  if (reply.failed) return;
  state.isIcon = /\.ico$/i.test(file.name);
  state.entries = reply.entries;
  state.statuses = reply.statuses;
  if (reply.status !== 0) {
    $('source-caption').textContent = file.name;
    showMessages(reply.messages, true);
    showCommands();
    settle();
    return;
  }
  state.name = file.name;
  if (state.isIcon) {
    for (const entry of reply.entries) $('icon-entries').append(new Option(entry));
    $('icon-entries').selectedIndex = reply.entries.length - 1;
    $('icon-box').hidden = false;
    const last = reply.entries[reply.entries.length - 1] || '';
    document.title = `${file.name} ${last}`;
    $('source-caption').textContent = `${file.name} ${last}`;
    $('status-icon').textContent = reply.statuses[reply.statuses.length - 1] || '';
  } else {
    // The page shows the current file: nothing of an earlier icon file stays.
    document.title = pageTitle;
    $('status-icon').textContent = '';
    $('source-caption').textContent = file.name;
  }
  requestConversion();
}

$('file-input').addEventListener('change', () => {
  const file = $('file-input').files[0];
  if (file) openFile(file);
  $('file-input').value = '';
});
$('icon-entries').addEventListener('change', () => {
  const chosen = $('icon-entries').selectedIndex;
  $('status-icon').textContent = state.statuses[chosen] || '';
  // The chosen entry in the caption and the tab's title, as they name it.
  const text = `${state.name} ${state.entries[chosen] || ''}`;
  document.title = text;
  $('source-caption').textContent = text;
  requestConversion();
});
const zone = document.body;
zone.addEventListener('dragover', (event) => {
  event.preventDefault();
  $('drop-zone').classList.add('dragging');
});
zone.addEventListener('dragleave', () => $('drop-zone').classList.remove('dragging'));
zone.addEventListener('drop', (event) => {
  event.preventDefault();
  $('drop-zone').classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (file) openFile(file);
});

for (const bar of bars) bar.addEventListener('input', requestConversion);
for (const id of ['dither', 'invert', 'auto-thresholds', 'bit-order', 'tone-linear']) $(id).addEventListener('change', requestConversion);
$('extra-format').addEventListener('change', () => {
  for (const name of ['xbm', 'micropython', 'lvgl']) $('save-' + name).hidden = $('extra-format').value !== name;
  requestConversion();
});
for (const id of ['tone-black', 'tone-white', 'tone-gamma', 'tone-contrast', 'tone-snap']) $(id).addEventListener('input', requestConversion);
for (const id of ['frame', 'ctype', 'name', 'more-options']) {
  $(id).addEventListener('input', typed);
  $(id).addEventListener('keydown', typedEnter);
}
$('auto-thresholds').addEventListener('change', () => {
  for (const bar of bars) bar.disabled = $('auto-thresholds').checked;
});

// --- start
clearView(view.source);
showThresholds();
$('icon-box').hidden = false;
startWorker().then(async () => {
  described = (await ask({ type: 'describe' })).description;
  offerOptions();
  offerTone();
  showThresholds();
  showCommands();
  document.body.dataset.ready = 'true';
}, (error) => {
  showMessages('The converter could not start in this browser: ' + error.message +
               (location.protocol === 'file:' ? '\nThis browser runs no worker from a file:// page: serve the ' +
                'folder (python3 -m http.server) and open it over http://localhost.' : ''), true);
});
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
