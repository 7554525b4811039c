// A stand-in for the page-side interface the desktop shell injects: records
// every command and answers from a table the test fills.
import { vi } from "vitest";

type Answer = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeDesktop {
  calls: { command: string; args?: Record<string, unknown> }[];
  answers: Map<string, Answer>;
  emit: (event: string, payload: unknown) => void;
  listening: () => string[];
  setSize: ReturnType<typeof vi.fn>;
  setTheme: ReturnType<typeof vi.fn>;
}

// Passed as a command argument, the test's answer posts to it as the native side would.
export class FakeChannel<T = unknown> {
  closed = false;
  constructor(public onmessage: (message: T) => void = () => {}) {}
  async close() {
    this.closed = true;
  }
}

export function installDesktop(answers: Record<string, Answer> = {}): FakeDesktop {
  const handlers = new Map<number, { event: string; handler: (message: { payload: unknown }) => void }>();
  let next = 1;
  const fake: FakeDesktop = {
    calls: [],
    answers: new Map(Object.entries(answers)),
    emit: (event, payload) => {
      for (const entry of handlers.values()) if (entry.event === event) entry.handler({ payload });
    },
    listening: () => [...handlers.values()].map((entry) => entry.event),
    setSize: vi.fn(async () => null),
    setTheme: vi.fn(async () => null),
  };
  // The native side's own answer for a command it does not have.
  const invoke = async (command: string, args?: Record<string, unknown>) => {
    fake.calls.push({ command, args });
    const answer = fake.answers.get(command);
    if (!answer) throw `Command ${command} not found`;
    return answer(args);
  };
  window.__PELSO_INTERNALS__ = {
    invoke,
    listen: async (event, handler) => {
      const id = next++;
      handlers.set(id, { event, handler });
      return async () => {
        handlers.delete(id);
      };
    },
    unlisten: async () => null,
    window: {
      label: "main",
      setSize: fake.setSize,
      setTheme: fake.setTheme,
      startDragging: async () => null,
      show: async () => null,
      hide: async () => null,
      setFocus: async () => null,
      close: async () => null,
    },
    relaunch: async () => invoke("plugin:process|restart"),
    Channel: FakeChannel as never,
  };
  return fake;
}

export function commandsSent(fake: FakeDesktop): string[] {
  return fake.calls.map((call) => call.command);
}
