// This worker is the least a page's offline worker does: it keeps the floor
// page's files when it is installed and serves every request it has kept
// from there. Where the browser can route requests to a cache by itself,
// the route spares it starting the worker for them.
"use strict";

const kept = "floor";
const files = ["index.html", "page_floor.js", "page_floor.wasm", "page_floor.data"];

self.addEventListener("install", event => {
  if (event.addRoutes) {
    event.waitUntil(event.addRoutes({ condition: { requestMethod: "GET" }, source: { cacheName: kept } }));
  }
  event.waitUntil(caches.open(kept).then(cache => cache.addAll(files)));
});

self.addEventListener("fetch", event => {
  event.respondWith(caches.match(event.request).then(found => found || fetch(event.request)));
});
