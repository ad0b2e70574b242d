import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

// The jar itself (parsing and matching Set-Cookie texts) lives with the cookie feature; this slice holds its
// serialised form so that it is stored with the settings row.
export interface CookieJarState {
  jarJSON: unknown | null;
}

export const initialCookieJarState: CookieJarState = { jarJSON: null };

const cookieJarSlice = createSlice({
  name: 'cookieJar',
  initialState: initialCookieJarState,
  reducers: {
    replaceCookieJarState(_state, action: PayloadAction<{ jarJSON?: unknown } | null | undefined>) {
      return { jarJSON: action.payload?.jarJSON ?? null };
    },
  },
});

export const { replaceCookieJarState } = cookieJarSlice.actions;
export default cookieJarSlice.reducer;
