// The browser backend's glue for network.cpp: each request through fetch,
// ended by its deadline (an AbortController), its answer read as a stream
// and given up past the slot's size, then copied into the slot's buffer in
// the program's memory with its size, and its status written last. A
// request the game forgets is aborted, and whatever it still answers is
// dropped (each slot counts its requests).
mergeInto(LibraryManager.library, {
  $WebNet: {
    requests: [],     // per slot: how many requests it has had
    controllers: [],  // per slot: the running request's
  },

  web_net_start__deps: ['$WebNet'],
  web_net_start: function(slot, method, url, key, body, bodySize, deadlineMs, answer,
                          answerCap, statusPtr, sizePtr) {
    var request = (WebNet.requests[slot] || 0) + 1;
    WebNet.requests[slot] = request;
    var controller = new AbortController();
    WebNet.controllers[slot] = controller;
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; controller.abort(); }, deadlineMs);
    var verb = UTF8ToString(method);
    var headers = {'Accept': 'application/json'};
    var bearer = UTF8ToString(key);
    if (bearer) headers['Authorization'] = 'Bearer ' + bearer;
    var init = {method: verb, headers: headers, signal: controller.signal, redirect: 'error',
                cache: 'no-store'};
    if (verb !== 'GET') {
      headers['Content-Type'] = 'application/json';
      init.body = HEAPU8.slice(body, body + bodySize);
    }
    function settle(status, bytes) {
      if (WebNet.requests[slot] !== request) return;  // forgotten meanwhile
      clearTimeout(timer);
      WebNet.controllers[slot] = null;
      if (bytes) HEAPU8.set(bytes, answer);
      HEAP32[sizePtr >> 2] = bytes ? bytes.length : 0;
      HEAP32[statusPtr >> 2] = status;
    }
    fetch(UTF8ToString(url), init).then(async function(response) {
      if (Number(response.headers.get('Content-Length') || 0) > answerCap) {
        controller.abort();
        return settle(-3, null);
      }
      var reader = response.body.getReader();
      var chunks = [];
      var total = 0;
      for (;;) {
        var part = await reader.read();
        if (part.done) break;
        total += part.value.length;
        if (total > answerCap) {
          controller.abort();
          return settle(-3, null);
        }
        chunks.push(part.value);
      }
      var bytes = new Uint8Array(total);
      var at = 0;
      chunks.forEach(function(chunk) { bytes.set(chunk, at); at += chunk.length; });
      settle(response.status, bytes);
    }).catch(function() { settle(timedOut ? -2 : -1, null); });
  },

  web_net_forget__deps: ['$WebNet'],
  web_net_forget: function(slot) {
    WebNet.requests[slot] = (WebNet.requests[slot] || 0) + 1;
    var controller = WebNet.controllers[slot];
    WebNet.controllers[slot] = null;
    if (controller) controller.abort();
  },

  // The player's files to IndexedDB now (a key made once must not wait for
  // the game's end); what the page mounted there is what it keeps.
  web_keep_files: function() {
    if (typeof FS !== 'undefined' && FS.syncfs) FS.syncfs(false, function() {});
  },

  // The page's own address ("http://host:port") when a stage exchange
  // served it (its files say so in a Server-Timing entry), else nothing.
  web_page_origin: function(out, size) {
    var navigation = performance.getEntriesByType ? performance.getEntriesByType('navigation') : [];
    var byExchange = navigation.length > 0 && (navigation[0].serverTiming || []).some(
        function(entry) { return entry.name === 'spellrun-exchange'; });
    var origin = byExchange && location.origin && location.origin !== 'null' ? location.origin : '';
    if (lengthBytesUTF8(origin) + 1 > size) origin = '';
    stringToUTF8(origin, out, size);
    return lengthBytesUTF8(origin);
  },
});
