import { createSlice, original, type PayloadAction } from '@reduxjs/toolkit';
import type { HistoryEntry, Request } from '../../model/types';
import { historyEntryId, historyIdTime } from '../../model/ids';

export const HISTORY_LIMIT = 50;

export interface HistoryState {
  requests: HistoryEntry[];
}

export const initialHistoryState: HistoryState = { requests: [] };

const historySlice = createSlice({
  name: 'history',
  initialState: initialHistoryState,
  reducers: {
    replaceHistoryState(_state, action: PayloadAction<HistoryState>) {
      return action.payload;
    },
    addHistoryItem(state, action: PayloadAction<Request>) {
      // The next list is built from the state as it was and handed back frozen, as the draft
      // machinery would otherwise walk the whole list and the new entry on every send.
      const base = original(state) ?? state;
      const newest = base.requests[0];
      if (newest && newest.id === action.payload.id) return;
      const now = Date.now();
      // Entries are rows keyed by id: two sends in one millisecond must not share one.
      const newestTime = newest ? historyIdTime(newest.id) : null;
      const idTime = newestTime !== null && newestTime >= now ? newestTime + 1 : now;
      const entry = Object.freeze({ ...(action.payload as HistoryEntry), id: historyEntryId(idTime), timestamp: new Date(now).toISOString() });
      const requests = Object.freeze([entry, ...base.requests.slice(0, HISTORY_LIMIT - 1)]) as HistoryEntry[];
      return Object.freeze({ ...base, requests }) as HistoryState;
    },
    clearHistory(state) {
      state.requests = [];
    },
  },
});

export const { replaceHistoryState, addHistoryItem, clearHistory } = historySlice.actions;
export default historySlice.reducer;
