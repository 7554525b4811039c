// The page's way to the native side, run at document start in every frame of
// the app's origin. The native side fills in the window's label.
(() => {
  "use strict";
  if (window.__PELSO_INTERNALS__ || !window.webkit || !window.webkit.messageHandlers.pelso) return;

  const label = __PELSO_WINDOW_LABEL__;
  const port = window.webkit.messageHandlers.pelso;

  // Resolves with the command's JSON result; rejects with the failure text.
  const invoke = (cmd, args) =>
    port.postMessage(JSON.stringify({ cmd, args: args ?? {}, window: label })).then(
      (text) => JSON.parse(text),
      (error) => {
        throw error instanceof Error ? error.message : String(error);
      },
    );

  // id -> { event, handler }; ids are per page, the native side keys them by window.
  const listeners = new Map();
  let nextListener = 1;

  const unlisten = (event, id) => {
    listeners.delete(id);
    return invoke("plugin:event|unlisten", { event, eventId: id });
  };

  const listen = (event, handler) => {
    const id = nextListener++;
    listeners.set(id, { event, handler });
    return invoke("plugin:event|listen", { event, handler: id }).then(
      () => () => unlisten(event, id),
      (error) => {
        listeners.delete(id);
        throw error;
      },
    );
  };

  const deliver = (event, payload) => {
    for (const [id, listener] of listeners) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  // A message channel: passed as a command argument it stands for itself
  // ({"__channel__": id}); the native side posts its messages as an event.
  class Channel {
    #id = crypto.randomUUID();
    #unlisten = null;
    onmessage;

    constructor(onmessage) {
      this.onmessage = onmessage ?? (() => {});
      this.#unlisten = listen(`__channel__:${this.#id}`, (event) => this.onmessage(event.payload));
    }

    get id() {
      return this.#id;
    }

    close() {
      return this.#unlisten.then((stop) => stop());
    }

    toJSON() {
      return { __channel__: this.#id };
    }
  }

  const currentWindow = Object.freeze({
    label,
    setSize: (width, height) => invoke("plugin:window|set_size", { width, height }),
    setTheme: (theme) => invoke("plugin:window|set_theme", { theme: theme ?? null }),
    startDragging: () => invoke("plugin:window|start_dragging"),
    show: () => invoke("plugin:window|show"),
    hide: () => invoke("plugin:window|hide"),
    setFocus: () => invoke("plugin:window|set_focus"),
    close: () => invoke("plugin:window|close"),
  });

  Object.defineProperty(window, "__PELSO_INTERNALS__", {
    value: Object.freeze({
      invoke,
      listen,
      unlisten,
      window: currentWindow,
      relaunch: () => invoke("plugin:process|restart"),
      // {os, composited, systemTitleBar, nativeMaterial} of this window; "platform:changed" brings changes.
      platform: () => invoke("plugin:app|platform"),
      Channel,
      deliver,
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
