// The page's service worker: every file of the site is kept in one cache named after the
// build, so a second visit works with the network off, and a new build replaces the whole
// set at once (a script of one build never meets the WebAssembly of another).
const cacheName = 'explosions-@EXPLOSIONS_CACHE@';
const files = ['./', 'index.html', 'explosions.js', 'explosions.wasm', 'icon.png', 'icon.svg',
  'icon-128.png', 'icon-256.png', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files))
    .then(() => self.skipWaiting()));
});

// The caches of earlier builds go; the open pages are taken over at once.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('explosions-') && n !== cacheName)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// From the cache first (the page with any query string is the one page), else the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const page = request.mode === 'navigate';
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: page }))
    .then((cached) => cached || fetch(request)));
});
