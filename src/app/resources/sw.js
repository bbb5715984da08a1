// The phone page's service worker. It shows the notifications the page asks for when a tab starts
// waiting, and a tap on one brings the page forward on that tab. There is no push service: the
// worker hears only from an open page, so a closed or frozen page is not notified.
"use strict";

self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (event) { event.waitUntil(self.clients.claim()); });

self.addEventListener("notificationclick", function (event) {
  event.notification.close();
  var data = event.notification.data || {};
  var sid = typeof data.sid === "string" ? data.sid : null;
  event.waitUntil(self.clients.matchAll({ type: "window", includeUncontrolled: true }).then(function (pages) {
    var page = pages.find(function (p) { return p.focused; }) || pages[0];
    if (page) {
      page.postMessage({ type: "openSession", sid: sid });
      return page.focus();
    }
    // The page went away meanwhile: open it again (the local page's address carries its token).
    var url = typeof data.url === "string" && data.url.charAt(0) === "/" ? data.url : "/";
    return self.clients.openWindow(url);
  }));
});
