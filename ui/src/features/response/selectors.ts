import { defaultResponseView, type ResponseView, type RootState } from '../../store';

// One default view object per wrap setting, so a tab without a stored view reads the same object
// every time (a fresh one per call would re-render the pane on every store change).
const defaults = new Map<boolean, ResponseView>();

export function selectTabResponseView(s: RootState, tabId: string): ResponseView {
  const stored = s.responseViewState.byTabId[tabId];
  if (stored) return stored;
  const wrap = s.responseViewState.defaultWrapLines;
  let view = defaults.get(wrap);
  if (!view) {
    view = Object.freeze(defaultResponseView(wrap)) as ResponseView;
    defaults.set(wrap, view);
  }
  return view;
}
