// A static file server on the loopback address for the browser test and the
// benchmark: the site's files with the types a browser wants, gzip where the
// client asks for it and ETags for revalidation (as common static servers
// do), and a count of the bytes sent.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import crypto from 'node:crypto';
import zlib from 'node:zlib';

const types = { '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
                '.wasm': 'application/wasm', '.png': 'image/png' };

// `lastModifiedOnly`: as Python's http.server serves, Last-Modified alone,
// which browsers keep fresh by a heuristic for a tenth of the file's age.
export async function serve(root, { lastModifiedOnly = false } = {}) {
  const stats = { bytes: 0, requests: [] };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const relative = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.resolve(root, relative);
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    if (lastModifiedOnly) {
      const modified = fs.statSync(file).mtime;
      modified.setMilliseconds(0);
      const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                        'Last-Modified': modified.toUTCString() };
      const since = Date.parse(request.headers['if-modified-since'] || '');
      stats.requests.push({ path: relative, bytes: body.length });
      if (!Number.isNaN(since) && since >= modified.getTime()) {
        response.writeHead(304, headers).end();
        return;
      }
      response.writeHead(200, headers).end(body);
      return;
    }
    const tag = '"' + crypto.createHash('sha256').update(body).digest('hex').slice(0, 16) + '"';
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-cache', ETag: tag };
    if (request.headers['if-none-match'] === tag) {
      stats.requests.push({ path: relative, bytes: 0 });
      response.writeHead(304, headers).end();
      return;
    }
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    stats.bytes += body.length;
    stats.requests.push({ path: relative, bytes: body.length });
    response.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, stats, close: () => server.close() };
}
