import { combineReducers, type UnknownAction } from '@reduxjs/toolkit';
import collections from './slices/collectionsSlice';
import environments from './slices/environmentsSlice';
import settings from './slices/settingsSlice';
import consoleReducer from './slices/consoleSlice';
import tabs from './slices/tabsSlice';
import history from './slices/historySlice';
import workspaces from './slices/workspacesSlice';
import modals from './slices/modalsSlice';
import cookieJar from './slices/cookieJarSlice';
import vault from './slices/vaultSlice';
import responseViewState, { pruneResponseViews } from './slices/responseViewStateSlice';

// The eleven slices, in this order.
const combined = combineReducers({
  collections,
  environments,
  settings,
  console: consoleReducer,
  tabs,
  history,
  workspaces,
  modals,
  cookieJar,
  vault,
  responseViewState,
});

export type RootState = ReturnType<typeof combined>;

const TAB_REMOVING_ACTIONS = new Set([
  'tabs/closeTab',
  'tabs/closeAllTabs',
  'tabs/closeUnmodifiedTabs',
  'tabs/closeOtherTabs',
  'tabs/replaceTabsState',
]);

/** The slices combined, plus the response views following the tabs that are closed or replaced. */
export function rootReducer(state: Partial<RootState> | undefined, action: UnknownAction): RootState {
  const next = combined(state, action);
  const before = state?.tabs?.tabsById;
  if (!before || !TAB_REMOVING_ACTIONS.has(action.type) || next.tabs.tabsById === before) return next;
  const gone = Object.keys(before).filter((id) => !(id in next.tabs.tabsById));
  const views = pruneResponseViews(next.responseViewState, gone);
  return views === next.responseViewState ? next : { ...next, responseViewState: views };
}
