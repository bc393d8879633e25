// The micropython files read by MicroPython's own framebuf module (the npm
// package of MicroPython's WebAssembly port, in build-web/npm): each file is
// run as it stands, and fb.pixel(x, y) must give, for every pixel, the code
// of its level in the picture that dorvi-convert draws with -p. One row for
// each framebuf format, at odd widths, so that each row's padding counts.
// Needs dorvi-convert (DORVI_CONVERT, else build/cli/dorvi-convert).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { createRequire } from 'node:module';

const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const convert = path.resolve(process.env.DORVI_CONVERT || path.join(repoRoot, 'build/cli/dorvi-convert'));
const samples = path.join(repoRoot, 'samples');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvi-framebuf-test-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const require = createRequire(path.join(repoRoot, 'build-web/npm/'));
const { loadMicroPython } = await import(require.resolve('@micropython/micropython-webassembly-pyscript'));

// The drawing characters of each count of levels, white first.
const drawing = { 2: '.M', 4: '.+oM', 16: '.,:;~-=+*xoOX#%M' };

const cases = [
  { format: 'MONO_VLSB', levels: 2, options: ['--levels', '2', '--scan', 'pages', '--bit-order', 'lsb'] },
  { format: 'MONO_HLSB', levels: 2, options: ['--levels', '2'] },
  { format: 'MONO_HMSB', levels: 2, options: ['--levels', '2', '--bit-order', 'lsb'] },
  { format: 'GS2_HMSB', levels: 4, options: [] },
  { format: 'GS4_HMSB', levels: 16, options: ['--levels', '16'] },
  { format: 'GS8', levels: 16, options: ['--levels', '16', '--bpp', '8'] },
  { format: 'GS2_HMSB', levels: 4, options: ['--row-align', '32', '--codes', '2,0,3,1'] },
];

for (const c of cases) {
  test(`framebuf.${c.format} reads ${c.options.join(' ') || 'the default'}`, async () => {
    const py = path.join(work, 'p.py');
    const printed = execFileSync(convert, ['--format', 'micropython', '--frame', '37x23', '--dither', 'floyd-steinberg',
                                           ...c.options, '-p', '-o', py, path.join(samples, 'gradient.jpg')],
                                 { encoding: 'utf8' });
    const text = fs.readFileSync(py, 'utf8');
    assert.match(text, new RegExp(`framebuf\\.${c.format}, \\d+\\)\\n$`));
    const codes = text.split('\n')[1].replace(/.*codes/, '').trim().split(/\s+/).map((w) => Number(w.replace(/^[WLDB]/, '')));
    assert.equal(codes.length, c.levels);
    const rows = printed.trimEnd().split('\n');
    let out = '';
    const mp = await loadMicroPython({ stdout: (line) => { out += line; } });
    mp.runPython(text + '\nprint(",".join(str(p_fb.pixel(x, y)) for y in range(p_height) for x in range(p_width)))\n');
    const expected = rows.flatMap((row) => [...row].map((ch) => codes[drawing[c.levels].indexOf(ch)]));
    assert.equal(rows[0].length, 31);
    assert.deepEqual(out.trim().split(',').map(Number), expected);
  });
}
