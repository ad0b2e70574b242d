import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { DEFAULT_EDITOR_FONT_FAMILY, DEFAULT_EDITOR_FONT_SIZE } from '../../model/defaults';
import { DEFAULT_MAX_REDIRECTS, normalizeMaxRedirects } from '../../request/send/settings';

export { DEFAULT_MAX_REDIRECTS, normalizeMaxRedirects };

export interface ClientCertificateSetting {
  id: string;
  domain: string;
  certPath: string;
  keyPath: string;
  pfxPath: string;
  caPath: string;
  passphrase: string;
  enabled: boolean;
}

export interface SettingsState {
  theme: string;
  systemLightTheme?: string;
  systemDarkTheme?: string;
  requestTimeout: number;
  responseLayout: 'vertical' | 'horizontal' | string;
  sidebarActiveTab: string;
  sidebarOpenSections: Record<string, boolean>;
  alwaysDiscardUnsavedOnClose: boolean;
  useKeychainStore: boolean;
  sendNoCacheHeader: boolean;
  sendUuidTokenHeader: boolean;
  enableTraceLogging: boolean;
  redactSensitiveHeaders: boolean;
  redactMode: 'mask' | 'hash' | string;
  showHistoryTimestamp: boolean;
  followRedirectsDefault: boolean;
  maxRedirectsDefault: number;
  sslVerificationEnabled: boolean;
  clientCertificates: ClientCertificateSetting[];
  editorFontFamily: string;
  editorFontSize: number;
}


export const initialSettingsState: SettingsState = {
  theme: 'system',
  requestTimeout: 5000,
  responseLayout: 'vertical',
  sidebarActiveTab: 'collections',
  sidebarOpenSections: { history: true },
  alwaysDiscardUnsavedOnClose: false,
  useKeychainStore: false,
  sendNoCacheHeader: false,
  sendUuidTokenHeader: false,
  enableTraceLogging: false,
  redactSensitiveHeaders: true,
  redactMode: 'mask',
  showHistoryTimestamp: false,
  followRedirectsDefault: true,
  maxRedirectsDefault: DEFAULT_MAX_REDIRECTS,
  sslVerificationEnabled: true,
  clientCertificates: [],
  editorFontFamily: DEFAULT_EDITOR_FONT_FAMILY,
  editorFontSize: DEFAULT_EDITOR_FONT_SIZE,
};

export function normalizeEditorFontSize(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : DEFAULT_EDITOR_FONT_SIZE;
}

const setter =
  <K extends keyof SettingsState>(key: K) =>
  (state: SettingsState, action: PayloadAction<SettingsState[K]>) => {
    state[key] = action.payload;
  };

const settingsSlice = createSlice({
  name: 'settings',
  initialState: initialSettingsState,
  reducers: {
    setTheme: setter('theme'),
    setSystemLightTheme: setter('systemLightTheme'),
    setSystemDarkTheme: setter('systemDarkTheme'),
    setRequestTimeout: setter('requestTimeout'),
    setResponseLayout: setter('responseLayout'),
    setSidebarActiveTab: setter('sidebarActiveTab'),
    setSidebarOpenSections: setter('sidebarOpenSections'),
    setSidebarSection(state, action: PayloadAction<{ id: string; open: boolean }>) {
      (state.sidebarOpenSections ??= {})[action.payload.id] = action.payload.open;
    },
    setAlwaysDiscardUnsavedOnClose: setter('alwaysDiscardUnsavedOnClose'),
    setUseKeychainStore: setter('useKeychainStore'),
    setSendNoCacheHeader: setter('sendNoCacheHeader'),
    setSendUuidTokenHeader: setter('sendUuidTokenHeader'),
    setEnableTraceLogging: setter('enableTraceLogging'),
    setRedactSensitiveHeaders: setter('redactSensitiveHeaders'),
    setRedactMode: setter('redactMode'),
    setShowHistoryTimestamp: setter('showHistoryTimestamp'),
    setFollowRedirectsDefault: setter('followRedirectsDefault'),
    setMaxRedirectsDefault(state, action: PayloadAction<unknown>) {
      state.maxRedirectsDefault = normalizeMaxRedirects(action.payload);
    },
    setSslVerificationEnabled: setter('sslVerificationEnabled'),
    setClientCertificates(state, action: PayloadAction<unknown>) {
      state.clientCertificates = Array.isArray(action.payload) ? (action.payload as ClientCertificateSetting[]) : [];
    },
    setEditorFontFamily: setter('editorFontFamily'),
    setEditorFontSize(state, action: PayloadAction<unknown>) {
      state.editorFontSize = normalizeEditorFontSize(action.payload);
    },
  },
});

export const {
  setTheme,
  setSystemLightTheme,
  setSystemDarkTheme,
  setRequestTimeout,
  setResponseLayout,
  setSidebarActiveTab,
  setSidebarOpenSections,
  setSidebarSection,
  setAlwaysDiscardUnsavedOnClose,
  setUseKeychainStore,
  setSendNoCacheHeader,
  setSendUuidTokenHeader,
  setEnableTraceLogging,
  setRedactSensitiveHeaders,
  setRedactMode,
  setShowHistoryTimestamp,
  setFollowRedirectsDefault,
  setMaxRedirectsDefault,
  setSslVerificationEnabled,
  setClientCertificates,
  setEditorFontFamily,
  setEditorFontSize,
} = settingsSlice.actions;
export default settingsSlice.reducer;
