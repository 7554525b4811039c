import { act, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UpdatesRow } from "../../app/settings/UpdatesRow";
import { Toast } from "../../app/ui/Toast";
import { Toaster } from "../../app/ui/Toaster";
import { UpdateBadge } from "../../app/updates/UpdateBadge";
import { CHECK_INTERVAL_MS, UpdateProvider, useUpdater } from "../../app/updates/UpdateProvider";
import { deferred } from "../deferred";
import { commandsSent, FakeChannel, installDesktop, type FakeDesktop } from "../fakeDesktop";
import { renderPage } from "../i18nTesting";

const OFFER = { version: "0.13.0", currentVersion: "0.12.0", body: "Fixes." };

function channelOf(args: Record<string, unknown> | undefined): FakeChannel {
  return args?.onEvent as FakeChannel;
}

// A download the test steps through: each message, then the answer.
function steppedDownload(fake: FakeDesktop) {
  const done = deferred<null>();
  let channel: FakeChannel | undefined;
  fake.answers.set("download_update", (args) => {
    channel = channelOf(args);
    return done.promise;
  });
  return {
    post: (message: unknown) => act(() => channel!.onmessage(message)),
    finish: () => act(async () => done.resolve(null)),
    fail: (text: string) => act(async () => done.reject(text)),
    started: () => channel !== undefined,
  };
}

function wrapper({ children }: { children: ReactNode }) {
  return <UpdateProvider>{children}</UpdateProvider>;
}

function controller() {
  return renderHook(() => useUpdater(), { wrapper });
}

async function checkNow(hook: ReturnType<typeof controller>) {
  let result: string | undefined;
  await act(async () => {
    result = await hook.result.current.checkForUpdates();
  });
  return result;
}

function settingsRow() {
  return renderPage(
    <Toast.Provider>
      <UpdateProvider>
        <UpdateBadge />
        <UpdatesRow />
      </UpdateProvider>
      <Toast.Portal>
        <Toast.Viewport>
          <Toaster />
        </Toast.Viewport>
      </Toast.Portal>
    </Toast.Provider>,
  );
}

afterEach(() => vi.useRealTimers());

describe("the update check", () => {
  it("returns to idle on a feed that offers nothing, with a toast only after a manual check", async () => {
    const fake = installDesktop({ fetch_update: () => null });
    settingsRow();
    await waitFor(() => expect(commandsSent(fake)).toEqual(["fetch_update"]));
    expect(await screen.findByText("Version 0.12.0")).toBeInTheDocument();
    expect(screen.queryByText("You're up to date.")).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("You're up to date.")).toBeInTheDocument();
    expect(commandsSent(fake)).toEqual(["fetch_update", "fetch_update"]);
    expect(screen.getByText("Version 0.12.0")).toBeInTheDocument();
  });

  it("checks again every fifteen minutes while the shell lives", async () => {
    vi.useFakeTimers();
    const fake = installDesktop({ fetch_update: () => null });
    const hook = controller();
    await act(async () => {});
    expect(commandsSent(fake)).toEqual(["fetch_update"]);
    await act(async () => vi.advanceTimersByTime(CHECK_INTERVAL_MS - 1));
    expect(commandsSent(fake)).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(commandsSent(fake)).toHaveLength(2);
    hook.unmount();
    await act(async () => vi.advanceTimersByTime(CHECK_INTERVAL_MS));
    expect(commandsSent(fake)).toHaveLength(2);
  });

  it.each([
    { name: "a chunked download with a known size", total: 1000, chunks: [333, 333, 334], shown: [33, 67, 100] },
    { name: "a download of unknown size", total: null, chunks: [333, 333, 334], shown: [0, 0, 0] },
    { name: "chunks beyond the announced size", total: 100, chunks: [80, 80], shown: [80, 100] },
  ])("counts progress for $name and reaches 100 at the end", async ({ total, chunks, shown }) => {
    const fake = installDesktop({ fetch_update: () => OFFER });
    const download = steppedDownload(fake);
    const hook = controller();
    await waitFor(() => expect(download.started()).toBe(true));
    expect(hook.result.current.status).toBe("downloading");
    download.post({ event: "Started", data: { contentLength: total } });
    const seen: number[] = [];
    for (const chunkLength of chunks) {
      download.post({ event: "Progress", data: { chunkLength } });
      seen.push(hook.result.current.progress);
    }
    expect(seen).toEqual(shown);
    download.post({ event: "Finished" });
    expect(hook.result.current.progress).toBe(100);
    await download.finish();
    expect(hook.result.current.status).toBe("ready");
    expect(hook.result.current.info).toEqual(OFFER);
  });

  it("ignores unreadable progress messages", async () => {
    const fake = installDesktop({ fetch_update: () => OFFER });
    const download = steppedDownload(fake);
    const hook = controller();
    await waitFor(() => expect(download.started()).toBe(true));
    download.post({ event: "Started", data: { contentLength: 100 } });
    for (const message of [null, "Progress", { event: "Progress", data: { chunkLength: -5 } }, { event: "Other" }]) {
      download.post(message);
    }
    download.post({ event: "Progress", data: { chunkLength: 40 } });
    expect(hook.result.current.progress).toBe(40);
  });

  it("shows the row's text for each state", async () => {
    const fake = installDesktop({ fetch_update: () => OFFER });
    const download = steppedDownload(fake);
    const install = deferred<null>();
    fake.answers.set("install_update", () => install.promise);
    settingsRow();
    await waitFor(() => expect(download.started()).toBe(true));
    download.post({ event: "Started", data: { contentLength: 10 } });
    download.post({ event: "Progress", data: { chunkLength: 5 } });
    expect(screen.getByText("Downloading update… 50%")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeDisabled();
    await download.finish();

    expect(screen.getByText("Version 0.13.0 is ready to install.")).toBeInTheDocument();
    const badge = screen.getByRole("button", { name: "Update ready (0.12.0 → 0.13.0)" });
    expect(badge).toBeEnabled();
    await userEvent.click(screen.getByRole("button", { name: "Restart to update" }));
    expect(screen.getByText("Installing update…")).toBeInTheDocument();
    expect(badge).toBeDisabled();
    await userEvent.click(badge);
    expect(commandsSent(fake).filter((name) => name === "install_update")).toHaveLength(1);

    await act(async () => install.resolve(null));
    expect(commandsSent(fake).slice(-2)).toEqual(["install_update", "plugin:process|restart"]);
  });

  it.each([
    { stage: "the check", failing: "fetch_update", text: "The feed could not be reached." },
    { stage: "the download", failing: "download_update", text: "Download request failed with status: `404 Not Found`" },
  ])("shows the native text in the danger colour when $stage fails, and lets the person retry", async ({ failing, text }) => {
    const fake = installDesktop({ fetch_update: () => OFFER });
    fake.answers.set(failing, () => Promise.reject(text));
    settingsRow();
    const shown = await screen.findByText(text);
    expect(shown).toHaveClass("dangerText");
    expect(screen.queryByRole("button", { name: /Update ready/ })).toBeNull();

    fake.answers.set("fetch_update", () => null);
    await userEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Version 0.12.0")).toBeInTheDocument();
  });

  it.each([
    { stage: "the installation", failing: "install_update", text: "The new version could not be put in place." },
    { stage: "the relaunch", failing: "plugin:process|restart", text: "The app could not start again." },
  ])("shows the failure of $stage and keeps the badge away", async ({ failing, text }) => {
    const fake = installDesktop({ fetch_update: () => OFFER, download_update: () => null, install_update: () => null });
    fake.answers.set(failing, () => Promise.reject(text));
    const hook = controller();
    await waitFor(() => expect(hook.result.current.status).toBe("ready"));
    await act(() => hook.result.current.installUpdate());
    expect(hook.result.current.status).toBe("error");
    expect(hook.result.current.error).toBe(text);
  });

  it("treats an answer that is not an update as a failure", async () => {
    installDesktop({ fetch_update: () => ({ version: 13 }) });
    const hook = controller();
    await waitFor(() => expect(hook.result.current.status).toBe("error"));
    expect(hook.result.current.error).toBe("The update check gave an unreadable answer.");
  });
});

describe("the controller's short cuts", () => {
  it("answers ready without asking the feed while an update waits", async () => {
    const fake = installDesktop({ fetch_update: () => OFFER, download_update: () => null });
    const hook = controller();
    await waitFor(() => expect(hook.result.current.status).toBe("ready"));
    expect(await checkNow(hook)).toBe("ready");
    expect(commandsSent(fake)).toEqual(["fetch_update", "download_update"]);
  });

  it("answers busy while a check runs, so two checks never race for one download", async () => {
    const answer = deferred<typeof OFFER | null>();
    const fake = installDesktop({ fetch_update: () => answer.promise });
    const hook = controller();
    await waitFor(() => expect(hook.result.current.status).toBe("checking"));
    expect(await checkNow(hook)).toBe("busy");
    await act(async () => answer.resolve(null));
    expect(commandsSent(fake)).toEqual(["fetch_update"]);
    expect(hook.result.current.status).toBe("idle");
  });

  it("answers busy while a download runs", async () => {
    const fake = installDesktop({ fetch_update: () => OFFER });
    const download = steppedDownload(fake);
    const hook = controller();
    await waitFor(() => expect(download.started()).toBe(true));
    expect(await checkNow(hook)).toBe("busy");
    expect(commandsSent(fake)).toEqual(["fetch_update", "download_update"]);
    await download.fail("The signature does not match.");
    expect(hook.result.current.status).toBe("error");
  });

  it("forgets a waiting update and asks the feed again on recheck", async () => {
    let offer = OFFER;
    const fake = installDesktop({ fetch_update: () => offer, download_update: () => null });
    const hook = controller();
    await waitFor(() => expect(hook.result.current.status).toBe("ready"));
    offer = { version: "0.14.0-nightly.1", currentVersion: "0.12.0", body: "" };
    await act(() => hook.result.current.recheck());
    expect(hook.result.current.info?.version).toBe("0.14.0-nightly.1");
    expect(commandsSent(fake)).toEqual(["fetch_update", "download_update", "fetch_update", "download_update"]);
  });

  it("is inert outside a provider", async () => {
    const fake = installDesktop({ fetch_update: () => OFFER });
    const hook = renderHook(() => useUpdater());
    expect(hook.result.current).toMatchObject({ enabled: false, status: "idle", progress: 0 });
    expect(await hook.result.current.checkForUpdates()).toBe("up-to-date");
    await hook.result.current.installUpdate();
    await hook.result.current.recheck();
    expect(fake.calls).toEqual([]);
  });

  it("stays off outside the desktop shell", async () => {
    settingsRow();
    expect(await screen.findByText("Updates are available in the installed app only.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeDisabled();
  });
});

describe("a channel change", () => {
  // The first check belongs to the stable feed; the recheck asks the nightly one, which offers nothing.
  it.each([
    { name: "a check is out", answerFirst: "check" },
    { name: "a download runs", answerFirst: "download" },
  ])("ignores the old channel's late answer when the channel changes while $name", async ({ answerFirst }) => {
    const stableCheck = deferred<typeof OFFER | null>();
    const checks = [() => (answerFirst === "check" ? stableCheck.promise : OFFER), () => null];
    const fake = installDesktop({ fetch_update: () => checks.shift()!() });
    const download = steppedDownload(fake);
    const hook = controller();
    if (answerFirst === "check") await waitFor(() => expect(hook.result.current.status).toBe("checking"));
    else await waitFor(() => expect(download.started()).toBe(true));

    await act(() => hook.result.current.recheck());
    expect(hook.result.current.status).toBe("idle");

    if (answerFirst === "check") {
      await act(async () => stableCheck.resolve(OFFER));
    } else {
      download.post({ event: "Started", data: { contentLength: 10 } });
      download.post({ event: "Progress", data: { chunkLength: 5 } });
      await download.finish();
    }
    expect(hook.result.current).toMatchObject({ status: "idle", info: null, progress: 0, error: null });
    expect(commandsSent(fake).filter((name) => name === "download_update")).toHaveLength(answerFirst === "check" ? 0 : 1);
  });

  it("ignores the old channel's late failure after a channel change", async () => {
    const stableCheck = deferred<null>();
    const checks = [() => stableCheck.promise, () => null];
    installDesktop({ fetch_update: () => checks.shift()!() });
    const hook = controller();
    await waitFor(() => expect(hook.result.current.status).toBe("checking"));
    await act(() => hook.result.current.recheck());
    await act(async () => stableCheck.reject("The stable feed could not be reached."));
    expect(hook.result.current).toMatchObject({ status: "idle", error: null });
  });
});
