// The script injected at document start into the top frame of our own pages. It captures the
// built-ins it needs before any page script runs, so a page cannot reroute its own calls.
#include <nlohmann/json.hpp>

#include "platform/bulk_transfers.hpp"
#include "platform/graphics_renderer.hpp"
#include "platform/page_channel.hpp"

namespace tavro::platform {
namespace {

constexpr std::string_view kScriptHead = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  if (location.protocol !== 'tavro:' || location.host !== 'localhost') return;
  const messageHandlers = window.webkit && window.webkit.messageHandlers;
  const port = messageHandlers && messageHandlers.tavro;
  if (!port || typeof port.postMessage !== 'function') return;
)JS";

constexpr std::string_view kScriptBody = R"JS(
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
  const reject = (value) => Promise.reject(value);
  const fetchFrom = fetch.bind(window);
  const responseText = Response.prototype.text;
  const encoder = new TextEncoder();
  const encodeText = TextEncoder.prototype.encode;
  const decoder = new TextDecoder();
  const decodeBytes = TextDecoder.prototype.decode;
  const setBytes = Uint8Array.prototype.set;
  const responseOk = Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get;
  const apply = Reflect.apply;
  const call = (fn, self, ...rest) => apply(fn, self, rest);
  const report = typeof reportError === 'function'
    ? reportError
    : (error) => setTimeout(() => { throw error; });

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
  const settle = (replyText) => {
    const reply = parse(replyText);
    if (reply.ok) return reply.value;
    throw reply.value;
  };
  const answer = (replyValue) => {
    // A large string value comes as itself, in an array of one.
    if (isArray(replyValue)) return replyValue[0];
    const reply = parse(replyValue);
    if (typeof reply.bulk === 'string') {
      return fetchText(reply.bulk, { cache: 'no-store' }).then(settle);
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
      return fetchText(grant.bulk, {
        method: 'POST',
        body,
        headers: { [bulkBodyHeader]: bulkBodyBytes },
        cache: 'no-store',
      }).then(settle);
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
  const eventData = Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'data').get;
  const preventDefault = Event.prototype.preventDefault;
  const objectAddress = URL.createObjectURL;
  const posterSource = `onmessage = (event) => {
    const { to, pieces, header, mark } = event.data;
    let length = 0;
    for (const piece of pieces) length += piece.byteLength;
    const body = new Uint8Array(length);
    let offset = 0;
    for (const piece of pieces) { body.set(piece, offset); offset += piece.byteLength; }
    fetch(to, { method: 'POST', body, headers: { [header]: mark }, cache: 'no-store' }).then(
      (response) => response.ok
        ? response.arrayBuffer().then((reply) => postMessage({ reply }, [reply]))
        : postMessage({ error: 'the message could not be transferred (' + response.status + ')' }),
      (error) => postMessage({ error: String(error) }));
  };`;
  let posterAddress;
  const startPoster = () => {
    if (!WorkerType) return undefined;
    try {
      if (posterAddress === undefined) {
        posterAddress = call(objectAddress, URLType,
          new BlobType([posterSource], { type: 'text/javascript' }));
      }
      return new WorkerType(posterAddress, { name: 'tavro-message' });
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
        const buffer = pieces[i].buffer;
        if (buffers.indexOf(buffer) < 0) buffers[buffers.length] = buffer;
      }
      return new Promise((resolve, reject) => {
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
        call(workerPost, worker, { to: bulkAddress(grant.bulk), pieces, header: bulkBodyHeader,
                                    mark: bulkBodyBytes }, buffers);
      }).then(settle);
    });
  const sendPieces = (cmd, argsJson) => {
    if (typeof cmd !== 'string') return reject('invoke needs a command name');
    if (!isArray(argsJson)) return invokeWithJson(cmd, argsJson);
    let length = 0;
    for (const piece of argsJson) {
      if (!isView(piece)) return reject('invokeWithJson needs the arguments as bytes');
      length += piece.byteLength;
    }
    if (length <= bulkThreshold) return invokeWithJson(cmd, argsJson);
    const worker = startPoster();
    if (worker === undefined) return invokeWithJson(cmd, argsJson);
    const pieces = [call(encodeText, encoder, '{"cmd":' + stringify(cmd) + ',"args":')];
    for (const piece of argsJson) {
      pieces[pieces.length] = new Bytes(piece.buffer, piece.byteOffset, piece.byteLength);
    }
    pieces[pieces.length] = call(encodeText, encoder, '}');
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
  // the native side reads only posts with the bridge's mark. This page's posts to our own
  // address go as bytes and carry the mark: a Blob is read here first; a form or stream is
  // refused with a clear error. Our own address in any spelling the native side takes: the
  // scheme and host are compared as the URL parser gives them, the host in any case; every path
  // counts, so no spelling of a message address slips past.
  const BlobType = Blob;
  const RequestType = Request;
  const HeadersType = Headers;
  const URLType = URL;
  const URLSearchParamsType = URLSearchParams;
  const setHeader = Headers.prototype.set;
  const blobBytes = Blob.prototype.arrayBuffer;
  const requestBytes = Request.prototype.arrayBuffer;
  const unreadable = () => new TypeError(bulkBodyRefusal);
  const protocolOf = Object.getOwnPropertyDescriptor(URL.prototype, 'protocol').get;
  const hostnameOf = Object.getOwnPropertyDescriptor(URL.prototype, 'hostname').get;
  const portOf = Object.getOwnPropertyDescriptor(URL.prototype, 'port').get;
  const toLower = String.prototype.toLowerCase;
  const toBulk = (address) => {
    try {
      const url = new URLType(String(address), location.href);
      return call(protocolOf, url) === 'tavro:' &&
        call(toLower, call(hostnameOf, url)) === 'localhost' && call(portOf, url) === '';
    } catch {
      return false;
    }
  };
  const isBytes = (body) => typeof body === 'string' || body instanceof ArrayBufferType ||
    isView(body) || body instanceof URLSearchParamsType;
  const marked = (headers) => {
    const all = new HeadersType(headers);
    call(setHeader, all, bulkBodyHeader, bulkBodyBytes);
    return all;
  };
  const guardedFetch = function fetch(input, init) {
    const isRequest = input instanceof RequestType;
    if (!toBulk(isRequest ? input.url : input)) return fetchFrom(input, init);
    const method = (init && init.method) || (isRequest ? input.method : 'GET');
    if (String(method).toUpperCase() !== 'POST') return fetchFrom(input, init);
    const given = init && init.body;
    const headers = marked(init && init.headers !== undefined ? init.headers
                                                               : isRequest ? input.headers : undefined);
    if (given === undefined || given === null) {
      if (!isRequest) return fetchFrom(input, { ...init, headers });
      return call(requestBytes, input).then((bytes) =>
        fetchFrom(input.url, { method: 'POST', body: bytes, headers, cache: 'no-store' }));
    }
    if (given instanceof BlobType) {
      return call(blobBytes, given).then((bytes) =>
        fetchFrom(input, { ...init, body: bytes, headers }));
    }
    if (isBytes(given)) return fetchFrom(input, { ...init, headers });
    return reject(unreadable());
  };
  defineProperty(window, 'fetch', { value: guardedFetch, writable: true, configurable: true });
  const xhrOpen = XMLHttpRequest.prototype.open;
  const xhrSend = XMLHttpRequest.prototype.send;
  const xhrSetHeader = XMLHttpRequest.prototype.setRequestHeader;
  const xhrBulk = new WeakSet();
  XMLHttpRequest.prototype.open = function open(method, address, ...rest) {
    if (toBulk(address)) xhrBulk.add(this); else xhrBulk.delete(this);
    return Reflect.apply(xhrOpen, this, [method, address, ...rest]);
  };
  XMLHttpRequest.prototype.send = function send(body) {
    if (xhrBulk.has(this)) {
      if (body !== undefined && body !== null && !isBytes(body)) throw unreadable();
      call(xhrSetHeader, this, bulkBodyHeader, bulkBodyBytes);
    }
    return Reflect.apply(xhrSend, this, arguments);
  };

  defineProperty(window, deliverKey, { value: deliver });
  defineProperty(window, '__TAVRO_NATIVE__', {
    // renderer: "software" or "hardware" as the native side found it at start, else null.
    value: freeze({ invoke, invokeHeld, invokeWithJson, sendPieces, listen, messageAddress, renderer }),
    enumerable: true,
  });
})();
)JS";

}  // namespace

std::string page_bridge_script(std::string_view deliver_key, RendererKind renderer,
                               std::string_view sender_key) {
  std::string script(kScriptHead);
  script += "  const deliverKey = ";
  script += nlohmann::json(std::string(deliver_key)).dump();
  script += ";\n  const bulkThreshold = ";
  script += std::to_string(kBulkThreshold);
  script += ";\n  const bulkMessageRequest = ";
  script += nlohmann::json(std::string(kBulkMessageRequest)).dump();
  script += ";\n  const bulkBodyHeader = ";
  script += nlohmann::json(std::string(kBulkBodyHeader)).dump();
  script += ";\n  const bulkBodyBytes = ";
  script += nlohmann::json(std::string(sender_key)).dump();
  script += ";\n  const bulkBodyRefusal = ";
  script += nlohmann::json(std::string(kBulkBodyRefusal)).dump();
  script += ";\n  const renderer = ";
  const auto kind = renderer_kind_text(renderer);
  script += kind.empty() ? std::string("null") : nlohmann::json(std::string(kind)).dump();
  script += ";";
  script += kScriptBody;
  return script;
}

}  // namespace tavro::platform
