// Keeps the page's files, so that it opens and converts offline once it has
// been loaded. Every file is the build's own; nothing else is fetched.
'use strict';
const CACHE = 'dorvi-web-@STAMP@';
const FILES = ['./', 'index.html', 'style.css', 'page.js', 'worker.js', 'dorvi.js', 'dorvi.wasm'];

// Each file asked of the server again: a server that sends only
// Last-Modified (Python's http.server) lets the browser keep the previous
// build's files fresh for hours, and a new worker would cache those. Asked
// conditionally ('no-cache', not 'reload'), a file the browser has just
// fetched comes back as "not modified", so the first load does not fetch
// every file twice.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('dorvi-web-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.match(event.request, { ignoreSearch: true })
    .then((hit) => hit || fetch(event.request)));
});
