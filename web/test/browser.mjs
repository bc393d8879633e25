// Debian's chromium, driven by playwright-core (no browser download): the
// browser on PATH, or the one CHROMIUM names.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const { chromium } = require(path.join(root, 'build-web/npm/node_modules/playwright-core'));

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (scripts/setup web installs it); or set CHROMIUM');
}

export const repoRoot = root;

export async function launch() {
  // Without these, chromium keeps calling out to hosts this machine cannot reach.
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export function exists(file) { return fs.existsSync(file); }
