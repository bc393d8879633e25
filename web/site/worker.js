// The conversion runs here, off the page's thread, so that a large picture
// never freezes the page. The module is the core compiled to WebAssembly
// (web/api.cpp); this file only moves bytes in and out of it.
'use strict';
importScripts('dorvi.js');

// What dorvi_data and its siblings hand out, numbered as the module's own
// description says (dorvi_describe), which the page gets too.
let R = null;
let M = null;
let description = null;
// Read by nobody: see the mounted file's reads below.
let collectorHint = null;
const ready = createDorvi().then((module) => {
  M = module;
  const at = M._dorvi_describe();
  description = JSON.parse(new TextDecoder().decode(M.HEAPU8.subarray(at, M.HEAPU8.indexOf(0, at))));
  R = description.results;
  // A mounted file is read in pieces, and each piece leaves the browser's
  // reading machinery behind (its buffers: the bytes and about 8 KB besides)
  // for the collector, which counts none of it and so came round only after
  // the opening: a 360 MB BMP's 533 row reads left 15 MiB. An unused buffer
  // after every 128 KiB or so, which the collector counts at its full length
  // but which takes no memory untouched, has it come round in between.
  const workerfs = M.FS.filesystems.WORKERFS;
  let sinceHint = 0;
  workerfs.stream_ops.read = (stream, buffer, offset, length, position) => {
    if (position >= stream.node.size) return 0;
    const piece = workerfs.reader.readAsArrayBuffer(stream.node.contents.slice(position, position + length));
    buffer.set(new Uint8Array(piece), offset);
    sinceHint += piece.byteLength + 8192;
    if (sinceHint >= 128 * 1024) {
      sinceHint = 0;
      try { collectorHint = new ArrayBuffer(32 << 20); } catch { /* no room to ask: the collector comes later */ }
    }
    return piece.byteLength;
  };
});
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

function bytes(what) {
  const at = M._dorvi_data(what);
  return M.HEAPU8.slice(at, at + M._dorvi_size(what));
}
function text(what) { return fromUtf8.decode(bytes(what)); }
function lines(what) { return text(what).split('\n').filter((line) => line !== ''); }
function picture(what) {
  return { width: M._dorvi_width(what), height: M._dorvi_height(what), rgba: bytes(what) };
}
// Copies `data` into the module's memory for the length of `use`.
function withCopy(data, use) {
  const at = M._malloc(Math.max(data.length, 1));
  M.HEAPU8.set(data, at);
  try { return use(at, data.length); } finally { M._free(at); }
}
// Each argument ended by a 0 byte, as dorvi_convert unpacks them.
function packArguments(args) { return utf8.encode(args.map((a) => a + '\0').join('')); }

// Each file opens in a folder of its own, which becomes the current one, so
// that the include file names it as `dorvi-convert NAME` beside the file
// would; the previous file's folder goes. A file up to 64 MiB is read whole
// into the module's memory, in one call; a larger one is mounted (WORKERFS)
// and read in pieces where it lies, however large: each piece costs a call
// into the browser of about a millisecond, which a small file, read a few
// times over, would pay hundreds of times.
const wholeUpTo = 64 * 1024 * 1024;
let opened = 0;
let folder = null;
function open(message) {
  const file = message.file;
  const dir = `/opened-${++opened}`;
  M.FS.mkdir(dir);
  const mounted = file.size > wholeUpTo;
  if (mounted) M.FS.mount(M.FS.filesystems.WORKERFS, { files: [file] }, dir);
  M.FS.chdir(dir);
  if (folder) {
    if (folder.mounted) M.FS.unmount(folder.dir);
    else for (const name of M.FS.readdir(folder.dir)) if (name !== '.' && name !== '..') M.FS.unlink(`${folder.dir}/${name}`);
    M.FS.rmdir(folder.dir);
  }
  folder = { dir, mounted };
  const name = utf8.encode(file.name + '\0');
  let status;
  if (mounted) {
    status = withCopy(name, (namePtr) => M._dorvi_open(namePtr, 0, -1));
  } else {
    let bytes;
    try {
      bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
    } catch (error) {
      return { status: 1, messages: `dorvi-convert: ${file.name}: the browser could not read the file (${error.message}).\n`,
               entries: [], statuses: [] };
    }
    status = withCopy(name, (namePtr) => withCopy(bytes, (at, size) => M._dorvi_open(namePtr, at, size)));
  }
  return { status, messages: text(R.Messages), entries: lines(R.Entries), statuses: lines(R.Statuses) };
}

// One command line: its status, its messages and what it wrote; with
// `pictures`, the grey result drawn into its view too.
function convert(args, pictures) {
  const started = performance.now();
  const status = withCopy(packArguments(args), (at, size) => M._dorvi_convert(at, size, pictures ? 1 : 0));
  const result = { status, messages: text(R.Messages), output: bytes(R.Output), bmp: bytes(R.Bmp),
                   thresholds: bytes(R.Thresholds) };
  if (pictures) {
    result.grey = picture(R.Grey);
    // The fitted picture's pixels at each toned brightness, 32 bits each.
    result.histogram = bytes(R.Histogram);
    // On a canvas, the picture's top-left corner there.
    const placement = bytes(R.Placement);
    if (placement.length === 8) {
      const view = new DataView(placement.buffer);
      result.placement = { x: view.getInt32(0, true), y: view.getInt32(4, true) };
    }
  }
  // The picture was decoded again: its view comes with it (the probe's
  // colours stay in the module, which dorvi_probe reads).
  if (M._dorvi_width(R.Source) > 0) {
    result.views = { sourceView: picture(R.SourceView),
                     sourceWidth: M._dorvi_width(R.Source), sourceHeight: M._dorvi_height(R.Source) };
  }
  result.milliseconds = performance.now() - started;
  return result;
}

function buffersOf(value, into = []) {
  if (value instanceof Uint8Array) into.push(value.buffer);
  else if (value && typeof value === 'object') for (const v of Object.values(value)) buffersOf(v, into);
  return into;
}

onmessage = async (event) => {
  await ready;
  const message = event.data;
  let reply;
  if (message.type === 'open') reply = open(message);
  else if (message.type === 'probe') reply = { status: M._dorvi_probe(message.x, message.y), text: text(R.ProbeText) };
  else if (message.type === 'describe') reply = { description };
  else if (message.type === 'convert') reply = { jobs: message.jobs.map((args, i) => convert(args, i === 0)) };
  reply.id = message.id;
  reply.type = message.type;
  postMessage(reply, buffersOf(reply));
};
ready.then(() => postMessage({ type: 'ready' }), (error) => postMessage({ type: 'failed', message: String(error) }));
