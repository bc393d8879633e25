// The page in Debian's chromium against dorvi-convert: each sample opened by
// the file input, a threshold bar moved, an icon entry chosen, the options
// set, and the include, BMP and bin files the page offers compared byte for
// byte with what dorvi-convert writes for the command line the page shows;
// a damaged file dropped on the page shows dorvi-convert's message.
// Needs build-web/site (scripts/web) and dorvi-convert (DORVI_CONVERT, else
// build/cli/dorvi-convert). Writes the README's screenshot to build-web/page.png.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';

import { bmpFile } from './bmp.mjs';
import { launch, repoRoot } from './browser.mjs';
import { serve } from './serve.mjs';

const convertBinary = path.resolve(process.env.DORVI_CONVERT || path.join(repoRoot, 'build/cli/dorvi-convert'));
const samples = path.join(repoRoot, 'samples');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvi-web-test-'));

let server;
let browser;
let page;

// The shown command line back into its words (the page quotes with '...').
function shellWords(line) {
  const words = [];
  const re = /'((?:[^']|'\\'')*)'|(\S+)/g;
  let m;
  while ((m = re.exec(line)) !== null) words.push(m[1] !== undefined ? m[1].replace(/'\\''/g, "'") : m[2]);
  assert.equal(words.shift(), 'dorvi-convert');
  return words;
}

// dorvi-convert run on a copy of `file` in a folder of its own, as the page's
// command line says; the files it wrote and its standard error.
function runConverter(file, line) {
  const dir = fs.mkdtempSync(path.join(work, 'cli-'));
  fs.copyFileSync(file, path.join(dir, path.basename(file)));
  const run = spawnSync(convertBinary, shellWords(line), { cwd: dir, encoding: 'buffer' });
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
  return { status: run.status, stderr: run.stderr.toString(), files };
}

async function settled(action) {
  const before = Number(await page.evaluate(() => document.body.dataset.settled || 0));
  await action();
  // Moves of a bar that came while a conversion ran are done too.
  await page.waitForFunction((n) => Number(document.body.dataset.settled || 0) > n &&
                                    document.body.dataset.busy !== 'true', before, { timeout: 60000 });
}

// What a download link offers: its file name and the bytes behind it. Read
// through the link's own address rather than by a click each: chromium asks
// before a page's many downloads, and the test would wait for it.
async function download(id) {
  const link = page.locator('#' + id);
  if ((await link.getAttribute('href')) === null) return null;
  const bytes = await link.evaluate(async (a) => [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())]);
  return { name: await link.getAttribute('download'), bytes: Buffer.from(bytes) };
}

// The page's files against dorvi-convert's for the command lines it shows:
// the first writes its format's file and the BMP, the others their format's.
// A format that cannot hold the layout (a preset's 16-bit sizes in a PNG) is
// refused by both, in dorvi-convert's words.
const links = { c: 'save-include', bin: 'save-bin', png: 'save-png', xbm: 'save-xbm', micropython: 'save-micropython',
                lvgl: 'save-lvgl' };
async function checkAgainstConverter(file) {
  const base = path.basename(file).replace(/\..*$/, '');
  const extensions = { c: '.inc', bin: '.bin', png: '.png', xbm: '.xbm', micropython: '.py', lvgl: '.c' };
  const lines = await page.locator('pre[data-format]').evaluateAll((pres) =>
    pres.map((pre) => ({ format: pre.dataset.format, line: pre.textContent })));
  assert.ok(lines.length >= 2, 'the page shows a command line for each format');
  const messages = await page.locator('#messages').textContent();
  let first;
  for (const [i, { format, line }] of lines.entries()) {
    const cli = runConverter(file, line);
    const offered = await download(links[format]);
    if (i === 0) first = { includeLine: line, cli };
    if (offered === null && i > 0) {
      assert.equal(cli.status, 2, `${line} is refused by dorvi-convert as on the page`);
      assert.ok(messages.includes(cli.stderr.split('\n')[0]), `${cli.stderr} on the page`);
      continue;
    }
    assert.equal(cli.status, 0, `${line}: ${cli.stderr}`);
    assert.ok(offered, `the page offers the file of ${line}`);
    const written = line.match(/ -o (\S+) /)?.[1] ?? base + extensions[format];
    assert.equal(offered.name, written);
    assert.ok(offered.bytes.equals(cli.files[written]), `${format} file of ${line}`);
    if (i === 0) {
      const bmpName = line.match(/ -b (\S+) /)[1];
      const bmp = await download('save-bmp');
      assert.equal(bmp.name, bmpName);
      assert.ok(bmp.bytes.equals(cli.files[bmpName]), `BMP file of ${line}`);
    }
  }
  return first;
}

async function moveBar(id, position) {
  await settled(() => page.locator('#' + id).fill(String(position)));
}

before(async () => {
  assert.ok(fs.existsSync(convertBinary), `${convertBinary} is missing: build dorvi-convert first`);
  server = await serve(path.join(repoRoot, 'build-web/site'));
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 960, height: 820 } });
  page.on('pageerror', (error) => { throw error; });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe('every sample gives the bytes of dorvi-convert', () => {
  for (const name of fs.readdirSync(samples).sort()) {
    test(name, async () => {
      const file = path.join(samples, name);
      await settled(() => page.setInputFiles('#file-input', file));
      assert.match(await page.locator('#command-line').textContent(), /-t 191,127,63 /);
      await checkAgainstConverter(file);
      // A bar moved: the next conversion follows it.
      await moveBar('e2', 100);
      assert.match(await page.locator('#command-line').textContent(), /-t 191,155,63 /);
      await checkAgainstConverter(file);
      await moveBar('e2', 128);
    });
  }
});

test('an icon entry chosen from the list is converted as -e N', async () => {
  const file = path.join(samples, 'depths.ico');
  await settled(() => page.setInputFiles('#file-input', file));
  const entries = await page.locator('#icon-entries option').allTextContents();
  const list = execFileSync(convertBinary, ['--list', file], { encoding: 'utf8' }).trim().split('\n');
  assert.deepEqual(entries, list);
  assert.equal(await page.locator('#icon-entries').evaluate((s) => s.selectedIndex), entries.length - 1);
  await settled(() => page.locator('#icon-entries').selectOption({ index: 0 }));
  assert.match(await page.locator('#command-line').textContent(), / -e 0 /);
  // The caption and the tab's title name the chosen entry, not the first shown.
  assert.equal(await page.locator('#source-caption').textContent(), `depths.ico ${entries[0]}`);
  assert.equal(await page.title(), `depths.ico ${entries[0]}`);
  await checkAgainstConverter(file);
  // A picture opened after it keeps nothing of the icon file.
  await settled(() => page.setInputFiles('#file-input', path.join(samples, 'stripes.bmp')));
  assert.equal(await page.locator('#status-icon').textContent(), '');
  assert.doesNotMatch(await page.title(), /depths/);
});

test('the choices of the command line', async () => {
  const file = path.join(samples, 'portrait.tif');
  await settled(() => page.setInputFiles('#file-input', file));
  await settled(() => page.locator('#dither').selectOption('floyd-steinberg'));
  await settled(() => page.locator('#invert').check());
  await settled(() => page.locator('#bit-order').selectOption('msb'));
  await settled(() => page.locator('#frame').fill('100x60'));
  await settled(() => page.locator('#ctype').fill('const unsigned char'));
  await settled(() => page.locator('#name').fill('my-logo'));
  const line = await page.locator('#command-line').textContent();
  for (const words of ['--dither floyd-steinberg', '--invert', '--bit-order msb', '--frame 100x60',
                       "--ctype 'const unsigned char'", '--name my-logo'])
    assert.ok(line.includes(words), `${words} in ${line}`);
  await checkAgainstConverter(file);

  // The thresholds found are printed as dorvi-convert prints them.
  await settled(() => page.locator('#auto-thresholds').check());
  const { cli } = await checkAgainstConverter(file);
  assert.match(cli.stderr, /^-t \d+,\d+,\d+\n$/);
  assert.ok((await page.locator('#messages').textContent()).includes(cli.stderr.trim()));
  // The bars show the thresholds the picture chose.
  const shownThresholds = await page.locator('#t1, #t2, #t3').allTextContents();
  assert.equal(`-t ${shownThresholds.join(',')}\n`, cli.stderr);
  await settled(() => page.locator('#auto-thresholds').uncheck());

  // Wrong usage is dorvi-convert's message, and nothing is offered.
  await settled(() => page.locator('#frame').fill('0x60'));
  const refused = runConverter(file, await page.locator('#command-line').textContent());
  assert.equal(refused.status, 2);
  assert.equal(await page.locator('#messages').textContent() + "Try 'dorvi-convert --help' for more information.\n",
               refused.stderr);
  assert.equal(await page.locator('#save-include').getAttribute('href'), null);
  // A side over 255 takes two size bytes by itself where the format holds the size.
  await settled(() => page.locator('#frame').fill('400x300'));
  const wide = await page.locator('pre[data-format]').evaluateAll((pres) =>
    Object.fromEntries(pres.map((pre) => [pre.dataset.format, pre.textContent])));
  assert.ok(wide.c.includes('--frame 400x300') && wide.c.includes('--size-bytes 2'), wide.c);
  assert.ok(wide.bin.includes('--size-bytes 2'), wide.bin);
  assert.ok(!wide.png.includes('--size-bytes'), wide.png);
  await checkAgainstConverter(file);
  await settled(() => page.locator('#frame').fill('128x160'));

  // Words that cannot be split are refused as such, not as another option's fault.
  for (const typed of ["'unclosed", '"open', 'trailing \\']) {
    await settled(() => page.locator('#more-options').fill(typed));
    assert.match(await page.locator('#messages').textContent(), /^the options field (has an unclosed quote|ends in a lone \\)\.$/);
    assert.equal(await page.locator('#save-include').getAttribute('href'), null);
  }
  // Options that name or choose the outputs are the page's own.
  for (const typed of ['--format bin', '-o mine.inc', '-d out', '--bmp=x.bmp']) {
    await settled(() => page.locator('#more-options').fill(typed));
    assert.match(await page.locator('#messages').textContent(),
                 /^--(format|output|output-dir|bmp): the page names and offers the outputs itself, each by its download\.$/, typed);
    assert.equal(await page.locator('#save-include').getAttribute('href'), null);
  }
  // Quoted words stay one word.
  await settled(() => page.locator('#more-options').fill("--ctype 'const unsigned char'"));
  assert.ok((await page.locator('#command-line').textContent()).includes("--ctype 'const unsigned char'"));
  await settled(() => page.locator('#more-options').fill(''));

  // What only the command line does is refused by name.
  await settled(() => page.locator('#more-options').fill('-p'));
  assert.equal(await page.locator('#messages').textContent(),
               'dorvi-convert: -p: the page shows the picture instead of its drawing.\n');
  await settled(() => page.locator('#more-options').fill(''));
  for (const [id, value] of [['ctype', 'const char'], ['name', '']])
    await settled(() => page.locator('#' + id).fill(value));
  await settled(() => page.locator('#dither').selectOption('none'));
  await settled(() => page.locator('#invert').uncheck());
  await settled(() => page.locator('#bit-order').selectOption('lsb'));
});

// The module as the worker loads it, in node: its own description.
function moduleDescription() {
  const require = createRequire(import.meta.url);
  const createDorvi = require(path.join(repoRoot, 'build-web/site/dorvi.js'));
  // Its own loader would fetch the file by path, which node's fetch refuses.
  const wasmBinary = fs.readFileSync(path.join(repoRoot, 'build-web/site/dorvi.wasm'));
  return createDorvi({ wasmBinary }).then((M) => {
    const at = M._dorvi_describe();
    return JSON.parse(new TextDecoder().decode(M.HEAPU8.subarray(at, M.HEAPU8.indexOf(0, at))));
  });
}

test('the page offers what the module describes, and the module what dorvi-convert takes', async () => {
  const described = await moduleDescription();
  const help = execFileSync(convertBinary, ['--help'], { encoding: 'utf8' });
  const helpOptions = [...help.matchAll(/^ {2}(?:-\w, )?\s*--([a-z-]+)/gm)].map((m) => m[1]);
  assert.deepEqual(described.options.map((o) => o.long), helpOptions);
  const choices = (name) => described.options.find((o) => o.long === name).choices;
  const offered = (id) => page.locator(`#${id} option`).evaluateAll((os) => os.map((o) => o.value));
  assert.deepEqual(await offered('dither'), choices('dither'));
  assert.deepEqual(await offered('bit-order'), choices('bit-order'));
  for (const option of ['bpp', 'planes', 'row-align', 'scan', 'size-bytes'])
    assert.deepEqual(await offered('layout-' + option), ['', ...choices(option)], option);
  assert.deepEqual(await offered('layout-preset'), ['', ...described.presets.map((p) => p.name)]);
  assert.equal(await page.locator('#frame').inputValue(), described.options.find((o) => o.long === 'frame').default);
  const listed = execFileSync(convertBinary, ['--preset', 'list'], { encoding: 'utf8' });
  for (const preset of described.presets) {
    assert.ok(listed.includes(preset.name) && listed.includes(preset.source), preset.name);
  }
});

test('the layout options and the presets', async () => {
  const file = path.join(samples, 'gradient.jpg');
  await settled(() => page.setInputFiles('#file-input', file));
  const presets = await page.locator('#layout-preset option').allTextContents();
  const listed = execFileSync(convertBinary, ['--preset', 'list'], { encoding: 'utf8' })
    .split('\n').filter((line) => /^\S/.test(line)).map((line) => line.split(/\s+/)[0]);
  assert.deepEqual(presets, ['default', ...listed]);
  // Each preset in its own format with the BMP, and in the others as far as they hold its layout.
  for (const preset of listed) {
    await settled(() => page.locator('#layout-preset').selectOption(preset));
    assert.ok((await page.locator('#command-line').textContent()).startsWith(`dorvi-convert --preset ${preset} `));
    await checkAgainstConverter(file);
  }
  await settled(() => page.locator('#layout-preset').selectOption(''));
  // The picture on a canvas, turned and placed.
  const placement = [['canvas', '200x100'], ['fit', 'contain'], ['place', 'bottom-right'], ['background', 'dark'],
                     ['rotate', '90'], ['flip', 'h']];
  for (const [option, value] of placement) {
    const control = page.locator('#layout-' + option);
    await settled(() => (option === 'canvas' ? control.fill(value) : control.selectOption(value)));
  }
  await settled(() => page.locator('#layout-size-bytes').selectOption('1'));
  const placed = await page.locator('#command-line').textContent();
  for (const [option, value] of placement) assert.ok(placed.includes(`--${option} ${value}`), placed);
  await checkAgainstConverter(file);
  await settled(() => page.locator('#layout-place').selectOption(''));
  await settled(() => page.locator('#layout-offset').fill('-20,10'));
  await checkAgainstConverter(file);
  for (const [option] of placement) {
    const control = page.locator('#layout-' + option);
    await settled(() => (option === 'canvas' ? control.fill('') : control.selectOption('')));
  }
  await settled(() => page.locator('#layout-offset').fill(''));
  await settled(() => page.locator('#layout-size-bytes').selectOption(''));
  const layout = [['bpp', '4'], ['scan', 'columns'], ['row-align', '8'], ['size-bytes', '2']];
  for (const [option, value] of layout) await settled(() => page.locator('#layout-' + option).selectOption(value));
  await settled(() => page.locator('#layout-codes').fill('3,2,1,0'));
  const line = await page.locator('#command-line').textContent();
  for (const [option, value] of [...layout, ['codes', '3,2,1,0']]) assert.ok(line.includes(`--${option} ${value}`), line);
  await checkAgainstConverter(file);
  for (const [option] of layout) await settled(() => page.locator('#layout-' + option).selectOption(''));
  await settled(() => page.locator('#layout-codes').fill(''));
});

test('two and sixteen levels take their bars, and the drawing libraries\' formats their files', async () => {
  const file = path.join(samples, 'gradient.jpg');
  await settled(() => page.setInputFiles('#file-input', file));
  const shownBars = () => page.locator('.bar-row label').evaluateAll((labels) => labels.map((l) => !l.hidden));
  await settled(() => page.locator('#layout-levels').selectOption('2'));
  await settled(() => page.locator('#extra-format').selectOption('xbm'));
  assert.deepEqual(await shownBars(), [true, false, false]);
  const two = await page.locator('#command-line').textContent();
  assert.match(two, /--levels 2 /);
  assert.match(two, / -t \d+ /);
  assert.ok(await page.locator('#save-xbm').isVisible());
  await checkAgainstConverter(file);
  await settled(() => page.locator('#layout-levels').selectOption('16'));
  await settled(() => page.locator('#extra-format').selectOption('micropython'));
  assert.deepEqual(await shownBars(), [false, false, false]);
  assert.doesNotMatch(await page.locator('#command-line').textContent(), / -t /);
  await checkAgainstConverter(file);
  await settled(() => page.locator('#extra-format').selectOption('lvgl'));
  await checkAgainstConverter(file);
  // The SSD1306's two levels come with its preset.
  await settled(() => page.locator('#layout-levels').selectOption(''));
  await settled(() => page.locator('#layout-preset').selectOption('ssd1306'));
  assert.deepEqual(await shownBars(), [true, false, false]);
  await settled(() => page.locator('#layout-preset').selectOption(''));
  await settled(() => page.locator('#extra-format').selectOption(''));
  assert.deepEqual(await shownBars(), [true, true, true]);
});

test('a damaged file dropped on the page shows the message of dorvi-convert', async () => {
  const whole = fs.readFileSync(path.join(samples, 'gradient.jpg'));
  const damaged = path.join(work, 'damaged.jpg');
  fs.writeFileSync(damaged, whole.subarray(0, Math.floor(whole.length / 2)));
  await settled(() => page.evaluate(([name, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name, { type: 'image/jpeg' }));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, ['damaged.jpg', [...fs.readFileSync(damaged)]]));
  const cli = runConverter(damaged, await page.locator('#command-line').textContent());
  assert.equal(cli.status, 1);
  const shown = await page.locator('#messages').textContent();
  assert.match(shown, /^dorvi-convert: damaged\.jpg: /);
  assert.ok(cli.stderr.startsWith(shown), `page: ${shown}\ndorvi-convert: ${cli.stderr}`);
  assert.equal(await page.locator('#save-include').getAttribute('href'), null);
});

test('once loaded, the page opens and converts offline', async () => {
  const context = await browser.newContext();
  try {
    const offline = await context.newPage();
    await offline.goto(server.url);
    await offline.waitForSelector('body[data-ready=true]', { timeout: 60000 });
    await offline.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    await offline.reload();
    await offline.waitForSelector('body[data-ready=true]', { timeout: 60000 });
    await offline.setInputFiles('#file-input', path.join(samples, 'gradient.jpg'));
    await offline.waitForFunction(() => document.getElementById('save-include').hasAttribute('href'));
    assert.match(await offline.locator('#messages').textContent(), /^gradient\.jpg: converted to 128 x 96 pixels/);
  } finally {
    await context.close();
  }
});

test('a new build reaches the page from a server that sends only Last-Modified', async () => {
  // A copy of the site whose files are ten days old, so that the browser
  // keeps them fresh by its heuristic for a day.
  const site = fs.mkdtempSync(path.join(work, 'site-'));
  for (const name of fs.readdirSync(path.join(repoRoot, 'build-web/site')))
    fs.copyFileSync(path.join(repoRoot, 'build-web/site', name), path.join(site, name));
  const old = new Date(Date.now() - 10 * 24 * 3600 * 1000);
  for (const name of fs.readdirSync(site)) fs.utimesSync(path.join(site, name), old, old);
  const plain = await serve(site, { lastModifiedOnly: true });
  const context = await browser.newContext();
  try {
    const tab = await context.newPage();
    await tab.goto(plain.url);
    await tab.waitForSelector('body[data-ready=true]', { timeout: 60000 });
    await tab.evaluate(() => navigator.serviceWorker.ready);
    // The next build: another page and another worker's stamp.
    const index = path.join(site, 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</body>', '<!-- the next build -->\n</body>'));
    const worker = path.join(site, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/dorvi-web-(\w+)/, 'dorvi-web-$1next'));
    // One reload: the browser finds the new worker, which installs, takes
    // over and drops the old cache.
    await tab.reload();
    const newCacheOnly = () => tab.evaluate(async () => {
      const keys = await caches.keys();
      return keys.length === 1 && keys[0].endsWith('next');
    });
    for (let waited = 0; !(await newCacheOnly()); waited += 100) {
      assert.ok(waited < 60000, 'the new worker takes over');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const shown = await tab.evaluate(async () => (await fetch('index.html')).text());
    assert.ok(shown.includes('the next build'), 'the new worker caches the new page');
  } finally {
    await context.close();
    plain.close();
  }
});

// 2 x 1, red then blue.
function redBlueBmp() { return bmpFile(2, 1, Buffer.from([0, 0, 255, 255, 0, 0, 0, 0])); }

test('the source view shows the colours and the probe reads them in the window\'s words', async () => {
  const file = path.join(work, 'redblue.bmp');
  fs.writeFileSync(file, redBlueBmp());
  await settled(() => page.setInputFiles('#file-input', file));
  // Drawn 256 x 128: the left half red, the right half blue.
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('source-view');
    const context = canvas.getContext('2d');
    return [[64, 64], [192, 64]].map(([x, y]) => [...context.getImageData(x, y, 1, 1).data]);
  });
  assert.deepEqual(shown, [[255, 0, 0, 255], [0, 0, 255, 255]]);
  // The probe reads the same colours, in the window's words; the mouse
  // reaches only what the window shows of the page.
  await page.locator('#source-view').scrollIntoViewIfNeeded();
  const box = await page.locator('#source-view').boundingBox();
  for (const [x, colour] of [[0.25, 'R:255 G:0 B:0'], [0.6, 'R:0 G:0 B:255']]) {
    await page.mouse.move(box.x + box.width * x, box.y + box.height * 0.1);
    const text = await page.waitForFunction((c) => {
      const shown = document.getElementById('status-probe').textContent;
      return shown.endsWith(c) && shown;
    }, colour).then((handle) => handle.jsonValue());
    assert.match(text, /^\d+\/\d+ R:\d+ G:\d+ B:\d+$/);
  }
});

// 1 x 400 fits the 128 x 160 frame as 0 x 160: dorvi-convert writes the
// include file and refuses only the BMP, and the page offers the same.
test('a picture that fits to a side of 0 keeps its include file', async () => {
  const file = path.join(work, 'thin.bmp');
  fs.writeFileSync(file, bmpFile(1, 400, Buffer.alloc(400 * 4, 0x80)));
  await settled(() => page.setInputFiles('#file-input', file));
  const line = await page.locator('#command-line').textContent();
  const cli = runConverter(file, line);
  assert.equal(cli.status, 1);
  assert.match(cli.stderr, /the fitted picture is empty \(0 x 160\); no BMP written/);
  assert.ok((await page.locator('#messages').textContent()).includes(cli.stderr.trim()));
  assert.equal(await page.locator('#save-bmp').getAttribute('href'), null);
  const offered = await download('save-include');
  assert.ok(offered && offered.bytes.equals(cli.files['thin.inc']), 'the include file as dorvi-convert writes it');
});

// The colours of the histogram's columns at its bottom row and its top row:
// a bar reaches the bottom, a threshold line the top.
async function histogramColumns(columns) {
  return page.evaluate((xs) => {
    const canvas = document.getElementById('histogram');
    const g = canvas.getContext('2d');
    return xs.map((x) => ({ bottom: [...g.getImageData(x, canvas.height - 1, 1, 1).data].slice(0, 3).join(','),
                            top: [...g.getImageData(x, 0, 1, 1).data].slice(0, 3).join(',') }));
  }, columns);
}
const barColour = '32,80,160';
const lineColour = '208,0,0';

test('the tone controls, the histogram and the panel\'s greys give the bytes of dorvi-convert', async () => {
  // 4 x 1 at brightness 20, 100, 180, 240 (each pixel grey: B, G, R alike).
  const file = path.join(work, 'four-greys.bmp');
  fs.writeFileSync(file, bmpFile(4, 1, Buffer.from([20, 20, 20, 100, 100, 100, 180, 180, 180, 240, 240, 240])));
  await settled(() => page.setInputFiles('#file-input', file));
  // The window's start: thresholds 191, 127, 63.
  for (const [id, position] of [['e1', 64], ['e2', 128], ['e3', 192]]) await moveBar(id, position);
  let shown = await histogramColumns([20, 21, 100, 180, 240, 191, 127, 63]);
  assert.deepEqual(shown.slice(0, 5).map((c) => c.bottom === barColour), [true, false, true, true, true]);
  assert.deepEqual(shown.slice(5).map((c) => c.top), [lineColour, lineColour, lineColour]);
  // The lines follow the bars.
  await moveBar('e2', 100);
  shown = await histogramColumns([155, 127]);
  assert.deepEqual(shown.map((c) => c.top === lineColour), [true, false]);
  await moveBar('e2', 128);

  // --level 0,200 moves every brightness: 20 -> 26 (25.5), 100 -> 128 (127.5), 180 -> 230 (229.5).
  await settled(() => page.locator('#tone-white').fill('200'));
  assert.ok((await page.locator('#command-line').textContent()).includes('--level 0,200 '));
  shown = await histogramColumns([20, 26, 128, 230, 255]);
  assert.deepEqual(shown.map((c) => c.bottom === barColour), [false, true, true, true, true]);

  // Every tone control on the line, and the bytes as dorvi-convert writes them.
  await settled(() => page.locator('#tone-gamma').fill('30'));
  await settled(() => page.locator('#tone-contrast').fill('50'));
  for (const [i, grey] of ['250', '200', '100', '10'].entries())
    await settled(() => page.locator('#grey-' + i).fill(grey));
  await settled(() => page.locator('#dither').selectOption('floyd-steinberg'));
  await settled(() => page.locator('#tone-linear').check());
  await settled(() => page.locator('#tone-snap').fill('4'));
  const line = await page.locator('#command-line').textContent();
  // The bars stand at the greys' midpoints.
  for (const words of ['-t 225,150,55 ', '--level 0,200,2 ', '--contrast 50 ', '--greys 250,200,100,10 ',
                       '--linear ', '--snap 4 '])
    assert.ok(line.includes(words), `${words} in ${line}`);
  await checkAgainstConverter(file);
  // The preview shows the panel's greys.
  const greys = await page.evaluate(() => {
    const canvas = document.getElementById('grey-view');
    const g = canvas.getContext('2d');
    return [0, 1, 2, 3].map((x) => g.getImageData(x, 0, 1, 1).data[0]);
  });
  assert.ok(greys.every((v) => [250, 200, 100, 10].includes(v)), `${greys} in the panel's greys`);

  // Without dithering, --linear and --snap are not offered; the reset takes every tone option away.
  await settled(() => page.locator('#dither').selectOption('none'));
  assert.ok(await page.locator('#tone-snap').isDisabled());
  assert.ok(!(await page.locator('#command-line').textContent()).includes('--snap'));
  await settled(() => page.locator('#tone-reset').click());
  assert.doesNotMatch(await page.locator('#command-line').textContent(), /--level|--contrast|--greys|--linear|--snap/);
  for (const [id, position] of [['e1', 64], ['e2', 128], ['e3', 192]]) await moveBar(id, position);
});

// The BMP's pixels as RGBA rows from the top, as a canvas holds them.
function bmpRgba(bmp) {
  const offset = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const height = bmp.readInt32LE(22);
  const stride = (width * 3 + 3) & ~3;
  const rgba = [];
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) rgba.push(bmp[row + 3 * x + 2], bmp[row + 3 * x + 1], bmp[row + 3 * x], 255);
  }
  return { width, height, rgba };
}
async function shownResult() {
  return page.evaluate(() => {
    const canvas = document.getElementById('grey-view');
    return { width: canvas.width, height: canvas.height, cssWidth: canvas.style.width,
             rgba: [...canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data] };
  });
}
async function conversions() {
  return page.evaluate(() => performance.getEntriesByName('dorvi-conversion').length);
}

test('the result shows what the panel will, 1:1 on the preset\'s canvas', async () => {
  const file = path.join(samples, 'portrait.tif');
  await settled(() => page.setInputFiles('#file-input', file));
  await settled(() => page.locator('#layout-preset').selectOption('epd-2bit'));
  // The frame in force, the panel and its driver call.
  assert.equal(await page.locator('#frame').inputValue(), '400x300');
  assert.ok(!(await page.locator('#command-line').textContent()).includes('--frame'));
  const preset = (await moduleDescription()).presets.find((p) => p.name === 'epd-2bit');
  assert.ok((await page.locator('#preset-about').textContent()).includes(preset.call));
  // The zoom only places the shown pixels anew.
  await page.locator('#zoom').selectOption('1');
  const shown = await shownResult();
  assert.deepEqual([shown.width, shown.height, shown.cssWidth], [400, 300, '400px']);
  const bmp = bmpRgba((await download('save-bmp')).bytes);
  assert.deepEqual([bmp.width, bmp.height], [400, 300]);
  assert.ok(Buffer.from(shown.rgba).equals(Buffer.from(bmp.rgba)), 'the view shows the BMP pixel for pixel');
  assert.deepEqual(shown.rgba.slice(0, 3), [255, 255, 255], 'white around the picture');

  // --invert mirrors the bytes for a panel whose 0 is black: the view stays
  // the right way round, the BMP (dorvi-convert's) is the negative.
  await settled(() => page.locator('#invert').check());
  const inverted = await shownResult();
  assert.ok(Buffer.from(inverted.rgba).equals(Buffer.from(shown.rgba)), 'the view as the panel shows it');
  const negative = bmpRgba((await download('save-bmp')).bytes);
  assert.equal(negative.rgba[0], 0);
  await settled(() => page.locator('#invert').uncheck());

  // Typed fields convert once when typing pauses, not at every key.
  await page.locator('#frame').fill('');
  await settled(async () => {});
  const before = await conversions();
  await settled(() => page.locator('#frame').pressSequentially('128x160', { delay: 30 }));
  assert.equal(await conversions() - before, 1, 'one conversion for the typed frame');
  const line = await page.locator('#command-line').textContent();
  assert.ok(line.includes('--preset epd-2bit') && line.includes('--frame 128x160'), line);

  // Each line's refusal stands under the name of its file.
  await settled(() => page.locator('#layout-preset').selectOption('png-2bit'));
  await settled(() => page.locator('#layout-size-bytes').selectOption('1'));
  const messages = await page.locator('#messages').textContent();
  assert.match(messages, /The include file of line 2:\ndorvi-convert: --canvas 800x480 allows sides over 255, which one size byte cannot hold; add --size-bytes 2\./);
  for (const [id, value] of [['layout-size-bytes', ''], ['layout-preset', '']])
    await settled(() => page.locator('#' + id).selectOption(value));
  await page.locator('#zoom').selectOption('fit');
  await settled(() => page.locator('#frame').fill('128x160'));
});

test('the picture dragged on its canvas lands at the --offset the line shows, and the C text copies', async () => {
  const file = path.join(samples, 'portrait.tif');
  await settled(() => page.setInputFiles('#file-input', file));
  await settled(() => page.locator('#layout-preset').selectOption('epd-2bit'));
  await page.locator('#zoom').selectOption('1');
  // 120 x 200 stands in the middle of 400 x 300, at 140,50; dragged by 20,10 it stands at 160,60.
  await page.locator('#grey-view').scrollIntoViewIfNeeded();
  const box = await page.locator('#grey-view').boundingBox();
  await page.mouse.move(box.x + 200, box.y + 150);
  await page.mouse.down();
  await settled(() => page.mouse.move(box.x + 220, box.y + 160, { steps: 4 }));
  await page.mouse.up();
  const line = await page.locator('#command-line').textContent();
  assert.ok(line.includes('--offset 160,60') && !line.includes('--place'), line);
  await checkAgainstConverter(file);

  // The include file's text on the page, and copied whole.
  const include = (await download('save-include')).bytes.toString('latin1');
  assert.ok((await page.locator('#include-text').textContent()).startsWith(include.split('\n')[0]));
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await page.locator('#copy-include').click();
  await page.waitForFunction(() => document.getElementById('copy-state').textContent === 'copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), include);
  await settled(() => page.locator('#layout-offset').fill(''));
  await settled(() => page.locator('#layout-preset').selectOption(''));
  await page.locator('#zoom').selectOption('fit');
});

// The page reads a file where it lies: one of 2.1 GB (a 100 x 100 BMP with
// a sparse tail), more than a browser hands over as one piece, converts as
// dorvi-convert converts it beside the file.
test('a file of 2.1 GB converts as on the command line', async () => {
  const dir = fs.mkdtempSync(path.join(work, 'large-'));
  const file = path.join(dir, 'large.bmp');
  const width = 100;
  const pixels = Buffer.alloc(width * width * 3);
  for (let i = 0; i < pixels.length; ++i) pixels[i] = (i * 7) & 255;
  fs.writeFileSync(file, bmpFile(width, width, pixels));
  fs.truncateSync(file, 2.1e9);
  await settled(() => page.setInputFiles('#file-input', file));
  assert.match(await page.locator('#messages').textContent(), /^large\.bmp: converted to 100 x 100 pixels/);
  const line = await page.locator('#command-line').textContent();
  const cli = spawnSync(convertBinary, shellWords(line), { cwd: dir, encoding: 'buffer' });
  assert.equal(cli.status, 0, cli.stderr.toString());
  assert.ok((await download('save-include')).bytes.equals(fs.readFileSync(path.join(dir, 'large.inc'))));
  const bmpName = line.match(/ -b (\S+) /)[1];
  assert.ok((await download('save-bmp')).bytes.equals(fs.readFileSync(path.join(dir, bmpName))));
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the screenshot of the README', async () => {
  await settled(() => page.setInputFiles('#file-input', path.join(samples, 'gradient.jpg')));
  await moveBar('e1', 40);
  await page.locator('#e1').blur();
  await page.evaluate(() => window.scrollTo(0, 0));
  const box = await page.locator('#source-view').boundingBox();
  await page.mouse.move(box.x + 120.5, box.y + 60.5);
  // The position is the view's pixel under the mouse, which stands where the layout put the view.
  await page.waitForFunction(() => /R:/.test(document.getElementById('status-probe').textContent));
  assert.match(await page.locator('#status-probe').textContent(), /^1[12]\d\/[56]\d R:\d+ G:\d+ B:\d+$/);
  await page.screenshot({ path: path.join(repoRoot, 'build-web/page.png'), fullPage: true });
  // The layout from a phone to a large screen, to be looked at: nothing
  // sticks out sideways, and the opening button stands in the first screen.
  for (const width of [390, 1280, 1920]) {
    await page.setViewportSize({ width, height: width === 390 ? 844 : width === 1280 ? 720 : 1080 });
    await page.evaluate(() => window.scrollTo(0, 0));
    const layout = await page.evaluate(() => ({
      wide: document.documentElement.scrollWidth,
      open: document.querySelector('label[for=file-input]').getBoundingClientRect().bottom,
    }));
    assert.ok(layout.wide <= width, `${layout.wide} px wide at ${width}`);
    assert.ok(layout.open < 200, `the opening button at y = ${layout.open} at ${width}`);
    await page.screenshot({ path: path.join(repoRoot, `build-web/page-${width}.png`), fullPage: true });
  }
  await page.setViewportSize({ width: 960, height: 820 });
  // The link itself downloads, by a click as a user's.
  const [file] = await Promise.all([page.waitForEvent('download'), page.locator('#save-include').click()]);
  assert.equal(file.suggestedFilename(), 'gradient.inc');
  assert.ok(fs.readFileSync(await file.path()).equals((await download('save-include')).bytes));
});
