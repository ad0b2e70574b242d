import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export type ResponseViewTab = 'body' | 'headers' | 'cookies' | 'timeline' | 'tests' | string;
export type PdfMode = 'raw' | 'hex' | 'base64' | 'preview' | string;

export interface ResponseView {
  activeTab: ResponseViewTab;
  wrapLines: boolean;
  filterVisible: boolean;
  filterQuery: string;
  showSearch: boolean;
  pdfMode: PdfMode;
}

export interface ResponseViewStateState {
  byTabId: Record<string, ResponseView>;
  defaultWrapLines: boolean;
}

export const initialResponseViewState: ResponseViewStateState = { byTabId: {}, defaultWrapLines: true };

export function defaultResponseView(defaultWrapLines: boolean): ResponseView {
  return {
    activeTab: 'body',
    wrapLines: defaultWrapLines,
    filterVisible: false,
    filterQuery: '',
    showSearch: false,
    pdfMode: 'preview',
  };
}

/** A tab's view, or the defaults when it has none (nothing is stored by reading). */
// One shared default per wrap setting, so a reader that sees no stored view gets the same object each time.
const SHARED_DEFAULTS = { true: Object.freeze(defaultResponseView(true)), false: Object.freeze(defaultResponseView(false)) };

export function readResponseView(state: ResponseViewStateState, tabId: string): ResponseView {
  return state.byTabId[tabId] ?? SHARED_DEFAULTS[state.defaultWrapLines ? 'true' : 'false'];
}

const viewOf = (state: ResponseViewStateState, tabId: string): ResponseView =>
  (state.byTabId[tabId] ??= defaultResponseView(state.defaultWrapLines));

type Set<V> = PayloadAction<{ tabId: string; value: V }>;

/** Drops the views of tabs that no longer exist. Used when tabs are closed or replaced. */
export function pruneResponseViews(
  state: ResponseViewStateState,
  removedTabIds: readonly string[],
): ResponseViewStateState {
  if (!removedTabIds.some((id) => id in state.byTabId)) return state;
  const byTabId = { ...state.byTabId };
  for (const id of removedTabIds) delete byTabId[id];
  return { ...state, byTabId };
}

const responseViewStateSlice = createSlice({
  name: 'responseViewState',
  initialState: initialResponseViewState,
  reducers: {
    setResponseActiveTab(state, action: Set<ResponseViewTab>) {
      viewOf(state, action.payload.tabId).activeTab = action.payload.value;
    },
    setResponseWrapLines(state, action: Set<boolean>) {
      viewOf(state, action.payload.tabId).wrapLines = action.payload.value;
      state.defaultWrapLines = action.payload.value;
    },
    setResponseFilterVisible(state, action: Set<boolean>) {
      viewOf(state, action.payload.tabId).filterVisible = action.payload.value;
    },
    setResponseFilterQuery(state, action: Set<string>) {
      viewOf(state, action.payload.tabId).filterQuery = action.payload.value;
    },
    setResponseShowSearch(state, action: Set<boolean>) {
      viewOf(state, action.payload.tabId).showSearch = action.payload.value;
    },
    setResponsePdfMode(state, action: Set<PdfMode>) {
      viewOf(state, action.payload.tabId).pdfMode = action.payload.value;
    },
    resetResponseViewForPayloadChange(state, action: PayloadAction<{ tabId: string }>) {
      const view = state.byTabId[action.payload.tabId];
      if (!view) return;
      view.activeTab = 'body';
      view.filterVisible = false;
      view.filterQuery = '';
      view.showSearch = false;
    },
    clearResponseViewState(state, action: PayloadAction<{ tabId: string }>) {
      delete state.byTabId[action.payload.tabId];
    },
  },
});

export const {
  setResponseActiveTab,
  setResponseWrapLines,
  setResponseFilterVisible,
  setResponseFilterQuery,
  setResponseShowSearch,
  setResponsePdfMode,
  resetResponseViewForPayloadChange,
  clearResponseViewState,
} = responseViewStateSlice.actions;
export default responseViewStateSlice.reducer;
