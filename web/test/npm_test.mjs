// The node package as a user installs it (npm pack's tarball into a prefix
// of its own) against the native dorvi-convert: each row runs both in
// folders of their own holding the same files, and they must exit alike,
// print the same bytes on standard output and error, and leave the same
// files. Needs build-web/dorvi-convert-VERSION.tgz (scripts/web --npm) and
// dorvi-convert (DORVI_CONVERT, else build/cli/dorvi-convert).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const nativeBinary = path.resolve(process.env.DORVI_CONVERT || path.join(repoRoot, 'build/cli/dorvi-convert'));
const samples = path.join(repoRoot, 'samples');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvi-npm-test-'));
let nodeCommand;

before(() => {
  const tarball = fs.readdirSync(path.join(repoRoot, 'build-web')).find((f) => /^dorvi-convert-.*\.tgz$/.test(f));
  assert.ok(tarball, 'build-web/dorvi-convert-VERSION.tgz is missing: scripts/web --npm');
  const prefix = path.join(work, 'prefix');
  execFileSync('npm', ['install', '--prefix', prefix, '--no-save', '--no-package-lock', '--no-audit', '--no-fund',
                       '--loglevel=error', path.join(repoRoot, 'build-web', tarball)], { stdio: 'inherit' });
  nodeCommand = path.join(prefix, 'node_modules', '.bin', 'dorvi-convert');
  assert.ok(fs.existsSync(nodeCommand), 'npm installed no dorvi-convert command');
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

// Every file below `dir`, by its path there, with its bytes.
function filesOf(dir) {
  const files = {};
  const walk = (at) => {
    for (const entry of fs.readdirSync(path.join(dir, at), { withFileTypes: true })) {
      const name = path.join(at, entry.name);
      if (entry.isDirectory()) walk(name);
      else files[name] = fs.readFileSync(path.join(dir, name)).toString('base64');
    }
  };
  walk('.');
  return files;
}

// A folder holding the samples, a truncated JPEG, an include file and an
// empty folder for -d.
let folders = 0;
function folder() {
  const dir = path.join(work, `run-${++folders}`);
  fs.mkdirSync(path.join(dir, 'out'), { recursive: true });
  for (const name of fs.readdirSync(samples)) fs.copyFileSync(path.join(samples, name), path.join(dir, name));
  fs.writeFileSync(path.join(dir, 'cut.jpg'), fs.readFileSync(path.join(samples, 'gradient.jpg')).subarray(0, 900));
  execFileSync(nativeBinary, ['-o', 'back.inc', 'stripes.bmp'], { cwd: dir });
  return dir;
}

function run(command, args) {
  const dir = folder();
  const r = spawnSync(command, args, { cwd: dir, encoding: 'buffer' });
  return { status: r.status, out: r.stdout.toString('base64'), err: r.stderr.toString(), files: filesOf(dir) };
}

const rows = [
  ['the include file', ['stripes.bmp']],
  ['the include file and the BMP', ['-b', 'grey.bmp', 'gradient.jpg']],
  ['the bin file', ['--format', 'bin', 'portrait.tif']],
  ['the PNG file of a preset', ['--preset', 'png-2bit', 'transparent-circle.png']],
  ['a preset to standard output', ['--preset', 'epd-2bit', '--rotate', '90', '-o', '-', 'portrait.tif']],
  ['a batch into a folder', ['-d', 'out', 'gradient.jpg', 'portrait.tif', 'dorvi.ico', 'stripes.bmp']],
  ['a batch with a failure', ['-j', '4', '-d', 'out', 'cut.jpg', 'stripes.bmp', 'missing.png']],
  ['--decode with -p and -b', ['--decode', 'back.inc', '-p', '-b', 'back.bmp']],
  ['--list of an icon file', ['--list', 'depths.ico']],
  ['an icon entry', ['-e', '0', '-p', 'dorvi.ico']],
  ['dithering and tone', ['--dither', 'atkinson', '--level', '20,230,1.5', '--greys', '255,192,128,0', '-p',
                          '-b', 'tone.bmp', 'gradient.jpg']],
  ['auto thresholds', ['--auto-thresholds', 'panel-greys.png']],
  ['a damaged file', ['cut.jpg']],
  ['a missing file', ['missing.png']],
  ['wrong usage', ['--frame', '0x1', 'stripes.bmp']],
  ['an output that would replace its input', ['-o', 'stripes.bmp', 'stripes.bmp']],
  ['--help', ['--help']],
  ['--preset list', ['--preset', 'list']],
];

for (const [name, args] of rows) {
  test(name, () => {
    const native = run(nativeBinary, args);
    const viaNode = run(nodeCommand, args);
    assert.equal(viaNode.status, native.status, `exit status of ${args.join(' ')}: ${viaNode.err}`);
    assert.equal(viaNode.err, native.err, `standard error of ${args.join(' ')}`);
    assert.equal(viaNode.out, native.out, `standard output of ${args.join(' ')}`);
    assert.deepEqual(viaNode.files, native.files, `files left by ${args.join(' ')}`);
  });
}

test('the version', () => {
  const native = execFileSync(nativeBinary, ['--version'], { encoding: 'utf8' });
  assert.equal(execFileSync(nodeCommand, ['--version'], { encoding: 'utf8' }), native);
});
