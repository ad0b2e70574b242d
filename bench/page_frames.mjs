// The longest gap between two animation frames while a piece of page work runs. It is installed once in
// the page, so every benchmark's measured script watches frames the same way.
export const installFrameWatch = (app) =>
  app.exec(() => {
    window.__frameWatch = async () => {
      const w = { last: 0, gap: 0, on: true };
      // Starts at a frame, so the wait for the first one does not count as a gap.
      await new Promise((r) => requestAnimationFrame((t) => ((w.last = t), r())));
      const frame = (t) => {
        w.gap = Math.max(w.gap, t - w.last);
        w.last = t;
        if (w.on) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      // The stop waits one more frame, so that a frame held back by the work counts.
      return async () => {
        await new Promise((r) => requestAnimationFrame(() => r()));
        w.on = false;
        return w.gap;
      };
    };
  });
