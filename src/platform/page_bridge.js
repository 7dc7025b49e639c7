// The script injected at document start into the top frame of our own pages, as one function of
// its settings: the program calls it with them (page_bridge_script.cpp), the front end's tests
// with their own. It captures the built-ins it needs before any page script runs, so a page
// cannot reroute its own calls.
//
// The bytes mark's key (settings.bulkBodyBytes) must stay with this script: the native side reads
// a post's body only when it carries the key, and the web view ends the program when it is
// asked for a Blob body. So the key is put only into records that inherit nothing (no
// prototype a page could hang a getter or an iterator on), handed straight to the fetch
// captured here with an address fixed here, and never to an object a page holds, can call or
// replace. What carries it, or what becomes code that sees it (the poster worker's source), is
// built here before any page script runs, or later from built-ins captured then, never through
// a page's prototypes.
((settings) => {
  'use strict';
  if (window.top !== window) return;
  if (location.protocol !== 'tavro:' || location.host !== 'localhost') return;
  const messageHandlers = window.webkit && window.webkit.messageHandlers;
  const port = messageHandlers && messageHandlers.tavro;
  if (!port || typeof port.postMessage !== 'function') return;

  const deliverKey = settings.deliverKey;
  const bulkThreshold = settings.bulkThreshold;
  const bulkMessageRequest = settings.bulkMessageRequest;
  const bulkBodyHeader = settings.bulkBodyHeader;
  const bulkBodyBytes = settings.bulkBodyBytes;
  const bulkBodyRefusal = settings.bulkBodyRefusal;
  const renderer = settings.renderer;

  const post = port.postMessage.bind(port);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isArray = Array.isArray;
  const ArrayBufferType = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const fromCharCode = String.fromCharCode;
  const encodeBinary = btoa;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  // Appends to an array of ours as an own element: an assignment would run a setter a page put
  // on the array prototype.
  const append = (array, value) =>
    defineProperty(array, array.length,
      { __proto__: null, value, writable: true, enumerable: true, configurable: true });
  const PromiseType = Promise;
  const reject = (value) => PromiseType.reject(value);
  const fetchFrom = fetch.bind(window);
  const responseText = Response.prototype.text;
  const encoder = new TextEncoder();
  const encodeText = TextEncoder.prototype.encode;
  const decoder = new TextDecoder();
  const decodeBytes = TextDecoder.prototype.decode;
  const setBytes = Uint8Array.prototype.set;
  const getterOf = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const responseOk = getterOf(Response.prototype, 'ok');
  const apply = Reflect.apply;
  const call = (fn, self, ...rest) => apply(fn, self, rest);
  const report = typeof reportError === 'function'
    ? reportError
    : (error) => setTimeout(() => { throw error; });

  // The mark as fetch takes its headers: a record without a prototype, so that reading it runs
  // no page code (a sequence would be looked for through an iterator first).
  const markOnly = { __proto__: null };
  markOnly[bulkBodyHeader] = bulkBodyBytes;
  freeze(markOnly);
  // A fetch's options go as records without a prototype too (`{ __proto__: null, ... }`): fetch
  // reads every member it knows (a signal, an integrity, a window, ...), and a missing one would
  // be looked for on a prototype.

  const base64Of = (data) => {
    const bytes = data instanceof ArrayBufferType
      ? new Bytes(data)
      : new Bytes(data.buffer, data.byteOffset, data.byteLength);
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      binary += fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return encodeBinary(binary);
  };

  // A reply or message too large for script text travels as bytes through our own address,
  // under a token the native side issues for one use by this window.
  const bulkAddress = (token) => 'tavro://localhost/.bulk/' + token;
  const fetchText = (token, init) =>
    fetchFrom(bulkAddress(token), init).then((response) =>
      call(responseOk, response)
        ? call(responseText, response)
        : reject('the message could not be transferred (' + response.status + ')'),
    );
  // A large string reply comes in parts (the native side names them, {"parts": [TOKEN, ...]}),
  // all asked for at once: the web view hands one over while the next is made ready. Each part
  // is the string itself in an array of one.
  const takeParts = (tokens) => {
    const count = tokens.length;
    if (count === 0) return reject('the reply names no parts');
    const parts = [];
    for (let i = 0; i < count; i += 1) append(parts, undefined);
    let waiting = count;
    return new PromiseType((resolve, fail) => {
      for (let i = 0; i < count; i += 1) {
        const token = tokens[i];
        if (typeof token !== 'string') return fail('the reply names no parts');
        post('{"part":"' + token + '"}').then((value) => {
          if (!isArray(value)) {
            const reply = parse(value);
            return fail(reply.ok ? 'the reply part is not a string' : reply.value);
          }
          parts[i] = value[0];
          waiting -= 1;
          if (waiting > 0) return;
          let text = '';
          for (let j = 0; j < count; j += 1) text += parts[j];
          resolve(text);
        }, fail);
      }
    });
  };
  const settle = (replyText) => {
    const reply = parse(replyText);
    if (reply.ok) return reply.value;
    throw reply.value;
  };
  const answer = (replyValue) => {
    // A large string value comes as itself, in an array of one.
    if (isArray(replyValue)) return replyValue[0];
    const reply = parse(replyValue);
    if (isArray(reply.parts)) return takeParts(reply.parts);
    if (typeof reply.bulk === 'string') {
      return fetchText(reply.bulk, freeze({ __proto__: null, cache: 'no-store' })).then(settle);
    }
    if (reply.ok) return reply.value;
    throw reply.value;
  };

  // For a page that reads a large reply away from its main thread (in a worker of its own): a
  // reply held as bytes comes as the address to fetch it from, once ({"replyAt"}); its body is
  // the whole reply text ({"ok", "value"}).
  const answerAsAddress = (replyValue) => {
    if (isArray(replyValue)) return replyValue[0];
    const reply = parse(replyValue);
    if (isArray(reply.parts)) return takeParts(reply.parts);
    if (typeof reply.bulk === 'string') return freeze({ replyAt: bulkAddress(reply.bulk) });
    if (reply.ok) return reply.value;
    throw reply.value;
  };

  // `body` is the message as text or as its UTF-8 bytes; `length` its length in either.
  const sendText = (body, length, reading) => {
    if (length <= bulkThreshold) {
      return post(typeof body === 'string' ? body : call(decodeBytes, decoder, body)).then(reading);
    }
    return post(bulkMessageRequest).then((grantText) => {
      const grant = parse(grantText);
      if (typeof grant.bulk !== 'string') return settle(grantText);
      const init = { __proto__: null, method: 'POST', body, headers: markOnly, cache: 'no-store' };
      return fetchText(grant.bulk, freeze(init)).then(settle);
    });
  };

  const send = (message, reading) => {
    let text;
    try {
      text = stringify(message);
    } catch (error) {
      return reject(String(error));
    }
    return sendText(text, text.length, reading);
  };

  const invoke = (cmd, args) => {
    if (typeof cmd !== 'string') return reject('invoke needs a command name');
    if (args instanceof ArrayBufferType || isView(args)) {
      return send({ cmd, bytes: base64Of(args) }, answer);
    }
    return send({ cmd, args: args === undefined ? {} : args }, answer);
  };

  // Like invoke, but a large reply comes as its address (see answerAsAddress).
  const invokeHeld = (cmd, args) => {
    if (typeof cmd !== 'string') return reject('invoke needs a command name');
    return send({ cmd, args: args === undefined ? {} : args }, answerAsAddress);
  };

  // Like invoke, with the arguments object already written as JSON text in UTF-8 bytes (one
  // array, or its pieces in order), so a page can build a large message in steps; the message
  // is the same as invoke would send, put together here in one copy.
  const invokeWithJson = (cmd, argsJson) => {
    if (typeof cmd !== 'string') return reject('invoke needs a command name');
    const pieces = isArray(argsJson) ? argsJson : [argsJson];
    let length = 0;
    for (const piece of pieces) {
      if (!isView(piece)) return reject('invokeWithJson needs the arguments as bytes');
      length += piece.byteLength;
    }
    const head = call(encodeText, encoder, '{"cmd":' + stringify(cmd) + ',"args":');
    const body = new Bytes(head.length + length + 1);
    call(setBytes, body, head);
    let offset = head.length;
    for (const piece of pieces) {
      call(setBytes, body, new Bytes(piece.buffer, piece.byteOffset, piece.byteLength), offset);
      offset += piece.byteLength;
    }
    body[offset] = 0x7d;
    return sendText(body, body.length, answer);
  };

  // Like invokeWithJson with the pieces in an array, whose buffers are handed over (unusable
  // afterwards): a large message is put together and posted by a worker of the bridge's own,
  // so the page's main thread copies none of its megabytes. Only the bridge knows the mark, so
  // it hands it to no worker but this one, which runs nothing of the page's.
  const WorkerType = typeof Worker === 'function' ? Worker : undefined;
  const workerPost = WorkerType && WorkerType.prototype.postMessage;
  const workerEnd = WorkerType && WorkerType.prototype.terminate;
  const addListener = EventTarget.prototype.addEventListener;
  const eventData = getterOf(MessageEvent.prototype, 'data');
  const preventDefault = Event.prototype.preventDefault;
  const indexOf = Array.prototype.indexOf;
  const bufferOf = getterOf(Object.getPrototypeOf(Uint8Array.prototype), 'buffer');
  const posterSource = `onmessage = (event) => {
    const { to, pieces, header, mark } = event.data;
    let length = 0;
    for (const piece of pieces) length += piece.byteLength;
    const body = new Uint8Array(length);
    let offset = 0;
    for (const piece of pieces) { body.set(piece, offset); offset += piece.byteLength; }
    const headers = { __proto__: null };
    headers[header] = mark;
    fetch(to, { __proto__: null, method: 'POST', body, headers, cache: 'no-store' }).then(
      (response) => response.ok
        ? response.arrayBuffer().then((reply) => postMessage({ reply }, [reply]))
        : postMessage({ error: 'the message could not be transferred (' + response.status + ')' }),
      (error) => postMessage({ error: String(error) }));
  };`;
  // The worker's script, made now: a Blob made later would read its parts through the array
  // iterator, which a page can replace with one that hands over a script of its own.
  let posterAddress;
  if (WorkerType) {
    try {
      posterAddress = URL.createObjectURL(
        new Blob([posterSource], { __proto__: null, type: 'text/javascript' }));
    } catch {
      posterAddress = undefined;
    }
  }
  const startPoster = () => {
    if (posterAddress === undefined) return undefined;
    try {
      return new WorkerType(posterAddress, { __proto__: null, name: 'tavro-message' });
    } catch {
      return undefined;
    }
  };
  const postInWorker = (worker, pieces) =>
    post(bulkMessageRequest).then((grantText) => {
      const grant = parse(grantText);
      if (typeof grant.bulk !== 'string') {
        call(workerEnd, worker);
        return settle(grantText);
      }
      const buffers = [];
      for (let i = 0; i < pieces.length; ++i) {
        const buffer = call(bufferOf, pieces[i]);
        if (call(indexOf, buffers, buffer) < 0) append(buffers, buffer);
      }
      return new PromiseType((resolve, reject) => {
        call(addListener, worker, 'message', (event) => {
          call(workerEnd, worker);
          const answer = call(eventData, event);
          if (answer.reply) resolve(call(decodeBytes, decoder, new Bytes(answer.reply)));
          else reject(answer.error);
        });
        call(addListener, worker, 'error', (event) => {
          call(preventDefault, event);
          call(workerEnd, worker);
          reject('the message could not be transferred');
        });
        const message = { __proto__: null, to: bulkAddress(grant.bulk), pieces,
                          header: bulkBodyHeader, mark: bulkBodyBytes };
        call(workerPost, worker, freeze(message), buffers);
      }).then(settle);
    });
  const sendPieces = (cmd, argsJson) => {
    if (typeof cmd !== 'string') return reject('invoke needs a command name');
    if (!isArray(argsJson)) return invokeWithJson(cmd, argsJson);
    let length = 0;
    for (let i = 0; i < argsJson.length; ++i) {
      const piece = argsJson[i];
      if (!isView(piece)) return reject('invokeWithJson needs the arguments as bytes');
      length += piece.byteLength;
    }
    if (length <= bulkThreshold) return invokeWithJson(cmd, argsJson);
    const worker = startPoster();
    if (worker === undefined) return invokeWithJson(cmd, argsJson);
    const pieces = [call(encodeText, encoder, '{"cmd":' + stringify(cmd) + ',"args":')];
    for (let i = 0; i < argsJson.length; ++i) {
      const piece = argsJson[i];
      append(pieces, new Bytes(piece.buffer, piece.byteOffset, piece.byteLength));
    }
    append(pieces, call(encodeText, encoder, '}'));
    return postInWorker(worker, pieces);
  };

  // Leave to post one large message as bytes ({"sendTo"}) through this page's fetch, which
  // marks it: the body is the message's JSON text ({"cmd", "args"}), the answer's body the reply
  // text. A frame or worker of the page's own cannot post there (it lacks the mark).
  const messageAddress = () =>
    post(bulkMessageRequest).then((grantText) => {
      const grant = parse(grantText);
      if (typeof grant.bulk !== 'string') return settle(grantText);
      return freeze({ sendTo: bulkAddress(grant.bulk) });
    });

  // event name -> Map(token -> handler); a token per listen() so the same handler can be
  // registered twice and removed once.
  const listeners = new Map();

  const listen = (event, handler) => {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      return reject('listen needs an event name and a handler function');
    }
    return invoke('plugin:event|listen', { event, target: { kind: 'Any' } }).then((eventId) => {
      let forEvent = listeners.get(event);
      if (!forEvent) {
        forEvent = new Map();
        listeners.set(event, forEvent);
      }
      const token = {};
      forEvent.set(token, handler);
      let active = true;
      return () => {
        if (!active) return Promise.resolve();
        active = false;
        forEvent.delete(token);
        if (forEvent.size === 0 && listeners.get(event) === forEvent) listeners.delete(event);
        return invoke('plugin:event|unlisten', { event, eventId }).then(
          () => undefined,
          () => undefined,
        );
      };
    });
  };

  const deliver = (event, payloadText) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    let payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      report(error);
      return;
    }
    for (const handler of Array.from(forEvent.values())) {
      try {
        handler(payload);
      } catch (error) {
        report(error);
      }
    }
  };

  // The web view hands a Blob, form or stream posted to our own address to the native side only
  // as a reference it cannot resolve there (asking for such a body would end the program), so
  // the native side reads only posts with the bridge's mark. This page's fetch posts to our own
  // address go as bytes and carry the mark, sent by the bridge itself to the address it judged:
  // a Blob is read here first; a form or stream is refused with a clear error. Our own address
  // in any spelling the native side takes: the scheme and host are compared as the URL parser
  // gives them, the host in any case; every path counts, so no spelling of a message address
  // slips past.
  //
  // What a post is made of is told by the platform's own checks of the object (a getter that
  // throws for anything else), never by its prototype, which a page can change: a Blob dressed
  // as an ArrayBuffer is still a Blob to fetch. Each part of the page's call is read once, and
  // what goes out is a record of those values, so nothing the page's getters answer later
  // reaches fetch beside the mark.
  const RequestType = Request;
  const HeadersType = Headers;
  const URLType = URL;
  const blobSize = getterOf(Blob.prototype, 'size');
  const blobBytes = Blob.prototype.arrayBuffer;
  const bufferLength = getterOf(ArrayBuffer.prototype, 'byteLength');
  const paramsText = URLSearchParams.prototype.toString;
  const requestUrl = getterOf(Request.prototype, 'url');
  const requestMethod = getterOf(Request.prototype, 'method');
  const requestHeaders = getterOf(Request.prototype, 'headers');
  const requestSignal = getterOf(Request.prototype, 'signal');
  const requestBytes = Request.prototype.arrayBuffer;
  const headersEach = Headers.prototype.forEach;
  const unreadable = () => new TypeError(bulkBodyRefusal);
  const protocolOf = getterOf(URL.prototype, 'protocol');
  const hostnameOf = getterOf(URL.prototype, 'hostname');
  const portOf = getterOf(URL.prototype, 'port');
  const toLower = String.prototype.toLowerCase;
  const toUpper = String.prototype.toUpperCase;
  const markName = call(toLower, bulkBodyHeader);
  const hrefOf = getterOf(URL.prototype, 'href');
  // The full form of an address that is our own, else undefined.
  const bulkHref = (address) => {
    try {
      const url = new URLType(address, location.href);
      const ours = call(protocolOf, url) === 'tavro:' &&
        call(toLower, call(hostnameOf, url)) === 'localhost' && call(portOf, url) === '';
      return ours ? call(hrefOf, url) : undefined;
    } catch {
      return undefined;
    }
  };
  const is = (check, value) => {
    try {
      call(check, value);
      return true;
    } catch {
      return false;
    }
  };
  // The kinds of body the web view hands over as bytes.
  const isBytes = (body) => typeof body === 'string' || isView(body) ||
    is(bufferLength, body) || is(paramsText, body);
  const isBlob = (body) => is(blobSize, body);
  // The page's headers with the mark put in: a record without a prototype, frozen.
  const markedHeaders = (given) => {
    const all = { __proto__: null };
    if (given !== undefined && given !== null) {
      call(headersEach, new HeadersType(given), (value, name) => {
        if (name !== markName) all[name] = value;
      });
    }
    all[bulkBodyHeader] = bulkBodyBytes;
    return freeze(all);
  };
  const requestOf = (input) => {
    if (!is(requestUrl, input)) return undefined;
    return {
      __proto__: null,
      url: call(requestUrl, input),
      method: call(requestMethod, input),
      headers: call(requestHeaders, input),
      signal: call(requestSignal, input),
    };
  };
  const guardedFetch = function fetch(input, init) {
    const request = requestOf(input);
    let href;
    try {
      href = bulkHref(request ? request.url : String(input));
    } catch (error) {
      return reject(error);
    }
    if (href === undefined) return fetchFrom(input, init);
    let method;
    let given;
    let headers;
    let cache;
    let signal;
    try {
      const has = init !== undefined && init !== null;
      const asked = has ? init.method : undefined;
      method = asked !== undefined ? String(asked) : request ? request.method : 'GET';
      if (call(toUpper, method) !== 'POST') return fetchFrom(input, init);
      given = has ? init.body : undefined;
      const pageHeaders = has ? init.headers : undefined;
      headers = markedHeaders(pageHeaders !== undefined ? pageHeaders
                                                       : request ? request.headers : undefined);
      const pageCache = has ? init.cache : undefined;
      cache = pageCache === undefined ? undefined : String(pageCache);
      signal = has ? init.signal : undefined;
      if (signal === undefined && request) signal = request.signal;
    } catch (error) {
      return reject(error);
    }
    // Given bytes only, whoever calls it: a page that hooks promises may get hold of it.
    const sent = (body) => {
      if (body !== null && !isBytes(body)) return reject(unreadable());
      const sending = { __proto__: null, method: 'POST', body, headers, cache, signal };
      return fetchFrom(href, freeze(sending));
    };
    if (given === undefined || given === null) {
      if (!request) return sent(null);
      return call(requestBytes, input).then(sent);
    }
    if (isBlob(given)) return call(blobBytes, given).then(sent);
    if (isBytes(given)) return sent(given);
    return reject(unreadable());
  };
  defineProperty(window, 'fetch', { value: guardedFetch, writable: true, configurable: true });
  // XMLHttpRequest stays the platform's own and never carries the key: a request object a page
  // holds can be opened again, by the page or through the unpatched open of a frame it makes,
  // at an address that is not ours, after any check made here. A page's XMLHttpRequest to our
  // own address goes unmarked, so the native side refuses it unread.

  defineProperty(window, deliverKey, { value: deliver });
  defineProperty(window, '__TAVRO_NATIVE__', {
    // renderer: "software" or "hardware" as the native side found it at start, else null.
    value: freeze({ invoke, invokeHeld, invokeWithJson, sendPieces, listen, messageAddress, renderer }),
    enumerable: true,
  });
})
