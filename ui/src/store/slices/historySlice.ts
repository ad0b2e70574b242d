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
      const newest = state.requests[0];
      if (newest && newest.id === action.payload.id) return;
      const now = Date.now();
      // Entries are rows keyed by id: two sends in one millisecond must not share one.
      const newestTime = newest ? historyIdTime(newest.id) : null;
      const idTime = newestTime !== null && newestTime >= now ? newestTime + 1 : now;
      // A new list of the same entries, not a shift of the draft: shifting touches every entry
      // through its draft, on each send.
      const kept = original(state.requests) ?? state.requests;
      state.requests = [
        { ...(action.payload as HistoryEntry), id: historyEntryId(idTime), timestamp: new Date(now).toISOString() },
        ...kept.slice(0, HISTORY_LIMIT - 1),
      ];
    },
    clearHistory(state) {
      state.requests = [];
    },
  },
});

export const { replaceHistoryState, addHistoryItem, clearHistory } = historySlice.actions;
export default historySlice.reducer;
