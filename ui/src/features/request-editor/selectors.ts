import type { RootState } from '../../store/rootReducer';
import type { KeyValue } from '../../model/types';

const none: KeyValue[] = [];
const tab = (s: RootState, tabId: string) => s.tabs.tabsById[tabId];

export const selectUrl = (s: RootState, tabId: string) => tab(s, tabId)?.request.url ?? '';
export const selectMethod = (s: RootState, tabId: string) => String(tab(s, tabId)?.request.method ?? 'GET');
export const selectParams = (s: RootState, tabId: string) => tab(s, tabId)?.request.params ?? none;
export const selectPathParams = (s: RootState, tabId: string) => tab(s, tabId)?.request.pathParams ?? none;
export const selectHeaders = (s: RootState, tabId: string) => tab(s, tabId)?.request.headers ?? none;
export const selectBody = (s: RootState, tabId: string) => tab(s, tabId)?.request.body;
export const selectBodyType = (s: RootState, tabId: string) => tab(s, tabId)?.request.body?.type ?? 'none';
export const selectAuth = (s: RootState, tabId: string) => tab(s, tabId)?.request.auth;
export const selectLoading = (s: RootState, tabId: string) => tab(s, tabId)?.loading === true;
export const selectSubTab = (s: RootState, tabId: string) => tab(s, tabId)?.requestActiveSubTab ?? 'params';
export const selectRawContent = (s: RootState, tabId: string) => {
  const b = tab(s, tabId)?.request.body;
  return b?.type === 'raw' ? b.content : '';
};
export const selectRawSubType = (s: RootState, tabId: string) => {
  const b = tab(s, tabId)?.request.body;
  return b?.type === 'raw' ? b.subType : 'text';
};
export const selectFormPairs = (s: RootState, tabId: string) => {
  const b = tab(s, tabId)?.request.body;
  return b && (b.type === 'form-data' || b.type === 'x-www-form-urlencoded') ? b.pairs ?? none : none;
};
