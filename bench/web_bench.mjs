// The web page's size and speed (scripts/web first; dorvi-convert from
// DORVI_CONVERT, else build/cli/dorvi-convert, best a Release build):
//   node bench/web_bench.mjs [ROUNDS]
// 1. first load with a cold cache: the bytes sent for the page until its
//    converter is ready, gzip as common static servers send them, and plain;
// 2. a 24 MP JPEG (6000 x 4000, drawn here, made by cjpeg at quality 90,
//    4:2:0) opened in the page against dorvi-convert on the same file,
//    interleaved; CPU time of all of chromium's processes (and of its
//    renderer alone) against the converter process's, and wall time from the
//    file's opening to its result shown;
// 3. a threshold step on the 128 x 160 result: the request to the worker,
//    the conversion and the drawing, as the page measures it;
// 4. a 120 MP BMP of 360 MB opened in the page against dorvi-convert: the
//    growth of the tab's renderer process (page and worker) at its peak,
//    in a tab that has opened a small picture before (what this file costs)
//    and as the first opening of a fresh tab (with what any first opening
//    costs), against the converter's peak memory, and the wall times.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { bmpFile, bmpHeader } from '../web/test/bmp.mjs';
import { launch, repoRoot } from '../web/test/browser.mjs';
import { serve } from '../web/test/serve.mjs';

const rounds = Number(process.argv[2] || 7);
const convertBinary = path.resolve(process.env.DORVI_CONVERT || path.join(repoRoot, 'build/cli/dorvi-convert'));
const site = path.join(repoRoot, 'build-web/site');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvi-web-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)}`;
const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// A process and all its descendants, from /proc.
function processTree(rootPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  const tree = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    tree.push(pid);
    stack.push(...(children.get(pid) || []));
  }
  return tree;
}
function isRenderer(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  } catch { return false; }
}
function renderers(rootPid) { return processTree(rootPid).filter(isRenderer); }

// CPU seconds of a process and all its descendants; with `onlyRenderers`, of
// chromium's renderer processes among them alone (the page and its worker;
// the browser process reads the file and drives the test).
function treeCpu(rootPid, onlyRenderers = false) {
  let total = 0;
  for (const pid of onlyRenderers ? renderers(rootPid) : processTree(rootPid)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch { /* gone */ }
  }
  return total;
}

// A 6000 x 4000 photo-like picture: smooth gradients with fine texture, so
// that the JPEG has detail in every block.
function makePhoto(file) {
  const width = 6000;
  const height = 4000;
  const header = Buffer.from(`P6\n${width} ${height}\n255\n`);
  const pixels = Buffer.alloc(width * height * 3);
  let seed = 42;
  for (let y = 0, i = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x, i += 3) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      const noise = (seed >> 16) & 31;
      pixels[i] = (x * 255 / width + noise) & 255;
      pixels[i + 1] = (y * 255 / height + noise) & 255;
      pixels[i + 2] = ((x + y) % 512 < 256 ? (x + y) % 256 : 255 - (x + y) % 256) ^ noise;
    }
  }
  const ppm = path.join(work, 'photo.ppm');
  fs.writeFileSync(ppm, Buffer.concat([header, pixels]));
  execFileSync('cjpeg', ['-quality', '90', '-sample', '2x2', '-outfile', file, ppm]);
  fs.rmSync(ppm);
}

const browser = await launch();
const server = await serve(site);

// 1. first load
async function firstLoad(gzip) {
  const context = await browser.newContext({ extraHTTPHeaders: gzip ? {} : { 'Accept-Encoding': 'identity' } });
  const page = await context.newPage();
  const before = server.stats.bytes;
  const started = Date.now();
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 60000 });
  const ms = Date.now() - started;
  const bytes = server.stats.bytes - before;
  // The service worker keeps its copies after that, revalidated against the
  // browser's cache (ETags): counted apart.
  await page.waitForTimeout(1000);
  await context.close();
  return { bytes, ms, later: server.stats.bytes - before - bytes };
}
server.stats.requests.length = 0;
const gz = await firstLoad(true);
const plain = await firstLoad(false);
const wasmBytes = fs.statSync(path.join(site, 'dorvi.wasm')).size;
console.log(`first load, cold cache, until the converter is ready: ${(gz.bytes / 1024).toFixed(0)} KiB sent with gzip, ` +
            `${(plain.bytes / 1024).toFixed(0)} KiB plain (target < 2048 KiB); dorvi.wasm ${(wasmBytes / 1024).toFixed(0)} KiB; ` +
            `ready in ${gz.ms} ms`);
console.log(`  then the service worker's copies for offline use: ${(gz.later / 1024).toFixed(0)} KiB with gzip, ` +
            `${(plain.later / 1024).toFixed(0)} KiB plain`);

// 2. 24 MP JPEG
const photo = path.join(work, 'photo.jpg');
makePhoto(photo);
console.log(`24 MP JPEG: ${(fs.statSync(photo).size / 1048576).toFixed(1)} MiB`);
const context = await browser.newContext();
const page = await context.newPage();
await page.goto(server.url);
await page.waitForSelector('body[data-ready=true]', { timeout: 60000 });
const browserPid = browser.process ? browser.process()?.pid : undefined;
const chromiumRoot = browserPid || Number(execFileSync('pgrep', ['-o', '-f', 'chromium.*--headless'], { encoding: 'utf8' }).trim());

async function settled(action) {
  const before = Number(await page.evaluate(() => document.body.dataset.settled || 0));
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.settled || 0) > n &&
                                    document.body.dataset.busy !== 'true', before, { timeout: 120000, polling: 5 });
}

const nativeCpu = [];
const nativeWall = [];
const pageCpu = [];
const rendererCpu = [];
const pageWall = [];
const pageConvert = [];
for (let round = 0; round <= rounds; ++round) {
  // native: the whole process, as a build runs it
  const script = `TIMEFORMAT='%3U %3S %3R'; time "$0" -o ${work}/photo.inc ${photo}`;
  const run = spawnSync('bash', ['-c', script, convertBinary], { encoding: 'utf8' });
  const [user, sys, real] = run.stderr.trim().split('\n').pop().split(' ').map(Number);
  // the page: the file opened by the file input until its result and source are shown
  await page.evaluate(() => performance.clearMeasures());
  const cpuBefore = treeCpu(chromiumRoot);
  const rendererBefore = treeCpu(chromiumRoot, true);
  await settled(() => page.setInputFiles('#file-input', photo));
  const wall = await page.evaluate(() => performance.getEntriesByName('dorvi-open-to-shown').pop()?.duration);
  const cpu = treeCpu(chromiumRoot) - cpuBefore;
  const renderer = treeCpu(chromiumRoot, true) - rendererBefore;
  const conversion = await page.evaluate(() => performance.getEntriesByName('dorvi-conversion').pop()?.duration);
  if (round === 0) {
    console.log(`  first opening (heap grows): page ${wall.toFixed(0)} ms wall, ${(cpu * 1000).toFixed(0)} ms CPU`);
    continue;  // warm-up of both, not counted
  }
  nativeCpu.push((user + sys) * 1000);
  nativeWall.push(real * 1000);
  pageCpu.push(cpu * 1000);
  rendererCpu.push(renderer * 1000);
  pageWall.push(wall);
  pageConvert.push(conversion);
}
const ratio = median(pageCpu) / median(nativeCpu);
console.log(`  dorvi-convert: CPU ${median(nativeCpu).toFixed(0)} ms (${range(nativeCpu)}), wall ${median(nativeWall).toFixed(0)} ms`);
console.log(`  page, open to shown (conversion and source view): CPU ${median(pageCpu).toFixed(0)} ms (${range(pageCpu)}), ` +
            `wall ${median(pageWall).toFixed(0)} ms (${range(pageWall)}); the conversion alone ${median(pageConvert).toFixed(0)} ms wall`);
console.log(`  the renderer alone (page and worker): CPU ${median(rendererCpu).toFixed(0)} ms (${range(rendererCpu)}), ` +
            `ratio ${(median(rendererCpu) / median(nativeCpu)).toFixed(2)}`);
console.log(`  CPU ratio page (all of chromium) / dorvi-convert: ${ratio.toFixed(2)} (target within 3), ` +
            `conversion alone (wall) / dorvi-convert CPU: ${(median(pageConvert) / median(nativeCpu)).toFixed(2)}`);

// 3. threshold steps on the 128 x 160 result
await settled(() => page.setInputFiles('#file-input', path.join(repoRoot, 'samples/portrait.tif')));
await page.evaluate(() => performance.clearMeasures());
for (let i = 0; i < 100; ++i) {
  await settled(() => page.locator('#e2').fill(String(100 + (i % 50))));
}
const steps = await page.evaluate(() => performance.getEntriesByName('dorvi-conversion').map((e) => e.duration));
console.log(`threshold step (request, conversion, drawing) of the ${await page.evaluate(() =>
  document.getElementById('messages').textContent.match(/\d+ x \d+/)?.[0])} result: median ${median(steps).toFixed(2)} ms, ` +
            `90th percentile ${[...steps].sort((a, b) => a - b)[Math.floor(steps.length * 0.9)].toFixed(2)} ms ` +
            `over ${steps.length} steps (target < 4 ms)`);

await context.close();

// 4. a 360 MB BMP: the page reads it where it lies, as dorvi-convert does
function kib(pid, field) {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]);
  } catch { return 0; }
}
const bmp = path.join(work, 'large.bmp');
{
  const width = 12000;
  const height = 10000;
  const fd = fs.openSync(bmp, 'w');
  // Rows of 36000 bytes need no padding.
  fs.writeSync(fd, bmpHeader(width, height, width * height * 3));
  const row = Buffer.alloc(width * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < row.length; ++x) row[x] = (x * 7 + y * 3) & 255;
    fs.writeSync(fd, row);
  }
  fs.closeSync(fd);
}
// The same page on a 100 x 100 BMP: what any opening costs the renderer
// (layout, canvases, the first conversion's heap), for comparison.
const small = path.join(work, 'small.bmp');
fs.writeFileSync(small, bmpFile(100, 100, Buffer.alloc(100 * 100 * 3, 0x80)));
// The peak is set back to the present first (clear_refs), so that it
// tells what the opening took, not the tab's loading.
function resetPeak(pid) {
  try { fs.writeFileSync(`/proc/${pid}/clear_refs`, '5'); } catch { /* gone */ }
}
async function opened(tabPage, picture) {
  const shownBefore = Number(await tabPage.evaluate(() => document.body.dataset.settled || 0));
  await tabPage.setInputFiles('#file-input', picture);
  await tabPage.waitForFunction((n) => Number(document.body.dataset.settled || 0) > n &&
                                       document.body.dataset.busy !== 'true', shownBefore, { timeout: 300000 });
  return tabPage.evaluate(() => performance.getEntriesByName('dorvi-open-to-shown').pop()?.duration);
}
async function renderersGrowth(picture, after) {
  const tab = await browser.newContext();
  const tabPage = await tab.newPage();
  await tabPage.goto(server.url);
  await tabPage.waitForSelector('body[data-ready=true]', { timeout: 60000 });
  if (after) await opened(tabPage, after);
  // The tab's loading settles first (its compiling and collecting go on for
  // a while after it is ready).
  await tabPage.waitForTimeout(1000);
  const pids = renderers(chromiumRoot);
  pids.forEach(resetPeak);
  const kinds = ['VmRSS', 'RssAnon', 'RssFile', 'RssShmem'];
  const before = new Map(pids.map((pid) => [pid, kinds.map((kind) => kib(pid, kind))]));
  const wall = await opened(tabPage, picture);
  // The renderer that grew the most is the tab's.
  const tabPid = pids.reduce((a, b) => (kib(b, 'VmHWM') - before.get(b)[0] > kib(a, 'VmHWM') - before.get(a)[0] ? b : a));
  const grown = (kib(tabPid, 'VmHWM') - before.get(tabPid)[0]) / 1024;
  // What it holds after: its own memory (the page's and the worker's heaps,
  // the module's), chromium's code paged in from its file, and what it
  // shares with the browser process (the drawn tiles).
  const [anon, file, shared] = kinds.slice(1).map((kind, i) => (kib(tabPid, kind) - before.get(tabPid)[i + 1]) / 1024);
  await tab.close();
  return { grown, wall, anon, file, shared };
}
const pagePeak = [];
const freshPeak = [];
const freshKinds = [];
const smallPeak = [];
const nativePeak = [];
const pageOpen = [];
const nativeOpen = [];
const stats = path.join(work, 'time.txt');
for (let round = 0; round < Math.max(3, Math.min(rounds, 5)); ++round) {
  // GNU time: its child's peak is the converter's alone, where a child of
  // Python's subprocess (vfork) counted Python's memory as well.
  const convertArgs = ['-o', path.join(work, 'large.inc'), bmp];
  spawnSync('/usr/bin/time', ['-f', '%M', '-o', stats, convertBinary, ...convertArgs]);
  nativePeak.push(Number(fs.readFileSync(stats, 'utf8').trim().split('\n').pop()) / 1024);
  // Its wall time, below GNU time's steps, from here (with the process's start).
  const started = performance.now();
  spawnSync(convertBinary, convertArgs);
  nativeOpen.push(performance.now() - started);
  const large = await renderersGrowth(bmp, small);
  pagePeak.push(large.grown);
  pageOpen.push(large.wall);
  const fresh = await renderersGrowth(bmp);
  freshPeak.push(fresh.grown);
  freshKinds.push([fresh.anon, fresh.file, fresh.shared]);
  smallPeak.push((await renderersGrowth(small)).grown);
}
console.log(`360 MB BMP (12000 x 10000): dorvi-convert peak ${median(nativePeak).toFixed(1)} MiB ` +
            `(${range(nativePeak)}), ${median(nativeOpen).toFixed(0)} ms wall`);
console.log(`  the page, after a 100 x 100 BMP in the same tab: the renderer grew by ${median(pagePeak).toFixed(1)} MiB ` +
            `at its peak (${range(pagePeak)}), open to shown ${median(pageOpen).toFixed(0)} ms (${range(pageOpen)}); ` +
            `ratio of the peaks ${(median(pagePeak) / median(nativePeak)).toFixed(2)} (target within 2)`);
console.log(`  as a fresh tab's first opening: ${median(freshPeak).toFixed(1)} MiB (${range(freshPeak)}), of which, after it, ` +
            `its own memory ${median(freshKinds.map((k) => k[0])).toFixed(1)} MiB, chromium's code from its file ` +
            `${median(freshKinds.map((k) => k[1])).toFixed(1)} MiB, shared with the browser ` +
            `${median(freshKinds.map((k) => k[2])).toFixed(1)} MiB; ` +
            `a 100 x 100 BMP as a fresh tab's first opening: ${median(smallPeak).toFixed(1)} MiB (${range(smallPeak)})`);

await browser.close();
server.close();
fs.rmSync(work, { recursive: true, force: true });
