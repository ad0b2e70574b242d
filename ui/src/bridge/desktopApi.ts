// window.desktopAPI: the page's only way to the native side. A thin shaping
// layer: one command invocation or one event subscription per method.
import { invoke, listen, shellIpc } from './ipc';

type Handler<T = unknown> = (payload: T) => void;

export interface ArtifactReadSliceArgs {
  artifactId?: string;
  offset?: number;
  length?: number;
  start?: number;
  end?: number;
  encoding?: string;
}

/** start = start ?? offset ?? 0; end = end ?? start + (length ?? 0). */
export function artifactReadSliceOpts(a: ArtifactReadSliceArgs = {}) {
  const start = a.start ?? a.offset ?? 0;
  const end = a.end ?? start + (a.length ?? 0);
  return { artifactId: a.artifactId, start, end, encoding: a.encoding };
}

const on =
  <T = unknown>(event: string) =>
  (handler: Handler<T>) =>
    listen<T>(event, handler);

export const desktopAPI = {
  sendRequest: (payload: unknown) => invoke('send_request', { payload }),
  cancelRequest: (requestId: string) => invoke('cancel_request', { requestId }),
  selectFile: (options?: unknown) => invoke('select_file', { options }),
  selectFolder: (title?: string, defaultPath?: string) => invoke('select_folder', { title, defaultPath }),
  saveFile: (options: unknown) => invoke('save_file', { options }),
  toggleMaximize: () => invoke('toggle_maximize'),
  minimizeWindow: () => invoke('minimize_window'),
  closeWindow: () => invoke('close_window'),
  openExternal: (url: string) => invoke('open_external', { url }),
  popupMenu: (menuLabel: string, x: number, y: number) => invoke('popup_menu', { menuLabel, x, y }),
  setTitleBarTheme: (theme: string) => invoke('set_titlebar_theme', { theme }),
  getSystemTheme: () => invoke('get_system_theme'),
  artifactCreate: (opts?: unknown) => invoke('artifact_create', { opts }),
  artifactWriteChunk: (token: string, chunk: string) => invoke('artifact_write_chunk', { token, chunk }),
  artifactFinish: (token: string, opts?: unknown) => invoke('artifact_finish', { token, opts }),
  artifactCancel: (token: string) => invoke('artifact_cancel', { token }),
  artifactDelete: (ids: string[]) => invoke('artifact_delete', { ids }),
  artifactRead: (opts: unknown) => invoke('artifact_read', { opts }),
  artifactReadSlice: (args: ArtifactReadSliceArgs) => invoke('artifact_read_slice', { opts: artifactReadSliceOpts(args) }),
  keychainReadAll: () => invoke('keychain_read_all'),
  keychainGet: (key: string) => invoke('keychain_get', { key }),
  keychainSet: (key: string, value: string) => invoke('keychain_set', { key, value }),
  keychainDelete: (key: string) => invoke('keychain_delete', { key }),
  keychainClearAll: () => invoke('keychain_clear_all'),
  keychainListKeys: () => invoke('keychain_list_keys'),
  gitExecute: (args: string[], options: unknown) => invoke('git_execute', { args, options }),
  gitCheckAvailable: (gitPath?: string) => invoke('git_check_available', { gitPath }),
  gitDetectPath: () => invoke('git_detect_path'),
  gitStatus: (workingDir: string, gitPath?: string) => invoke('git_status', { workingDir, gitPath }),
  gitDirExists: (dirPath: string) => invoke('git_dir_exists', { dirPath }),
  gitCreateDir: (dirPath: string) => invoke('git_create_dir', { dirPath }),
  gitWriteFile: (filePath: string, content: string) => invoke('git_write_file', { filePath, content }),
  gitReadFile: (filePath: string) => invoke('git_read_file', { filePath }),
  gitRemoveDir: (dirPath: string) => invoke('git_remove_dir', { dirPath }),
  gitDeleteFile: (filePath: string, repoPath: string) => invoke('git_delete_file', { filePath, repoPath }),
  gitListDir: (dirPath: string) => invoke('git_list_dir', { dirPath }),
  gitScanDir: (dirPath: string) => invoke('git_scan_dir', { dirPath }),
  gitWriteFiles: (repoPath: string, paths: string[], contents: string[]) => invoke('git_write_files', { repoPath, paths, contents }),
  gitReadFiles: (repoPath: string, paths: string[]) => invoke('git_read_files', { repoPath, paths }),
  gitOpenInEditor: (dirPath: string) => invoke('git_open_in_editor', { dirPath }),
  gitOpenInVSCode: (dirPath: string) => invoke('git_open_in_vscode', { dirPath }),
  gitDetectVSCode: () => invoke('git_detect_vscode'),
  oauth2Authorize: (a: { authorizationUrl?: string; redirectUri?: string } = {}) =>
    invoke('oauth2_authorize', { authorizationUrl: a.authorizationUrl, redirectUri: a.redirectUri }),
  graphqlSubscribe: (args: unknown) => invoke('graphql_subscribe', { args }),
  graphqlUnsubscribe: (requestId: string) => invoke('graphql_unsubscribe', { requestId }),
  checkForUpdates: () => invoke('check_for_updates'),
  downloadUpdate: () => invoke('download_update'),
  installUpdate: () => invoke('install_update'),

  onSystemAppearanceChanged: on<'dark' | 'light'>('system-appearance-changed'),
  onArtifactDiskScan: on<string[]>('artifact:disk-scan'),
  onGraphQLSubscriptionMessage: on('graphql-subscription-message'),
  onCheckingForUpdate: on<null>('checking-for-update'),
  onUpdateAvailable: on('update-available'),
  onUpdateNotAvailable: on('update-not-available'),
  onDownloadProgress: on('download-progress'),
  onUpdateDownloaded: on('update-downloaded'),
  onUpdateError: on('update-error'),
  onMenuOpenSettings: on<null>('menu:open-settings'),
  onMenuNewCollection: on<null>('menu:new-collection'),
  onMenuNewRequest: on<null>('menu:new-request'),
  onMenuCloseTab: on<null>('menu:close-tab'),
  onMenuImport: on<null>('menu:import'),
  onMenuAbout: on<null>('menu:about'),
  onMenuCheckForUpdates: on<null>('menu:check-for-updates'),
  onMenuZoomIn: on<null>('menu:zoom-in'),
  onMenuResetZoom: on<null>('menu:reset-zoom'),
  onMenuZoomOut: on<null>('menu:zoom-out'),
  onMenuToggleSidebar: on<null>('menu:toggle-sidebar'),
  onMenuToggleConsole: on<null>('menu:toggle-console'),
  onMenuDocs: on<null>('menu:docs'),
  onMenuReleaseNotes: on<null>('menu:release-notes'),
  onWindowFocus: on('tolvek://window-focus'),

  startDragging: () => {
    const ipc = shellIpc();
    return ipc ? ipc.startDragging() : Promise.reject(new Error('desktopAPI is only available inside the Tolvek application'));
  },
};

export type DesktopAPI = typeof desktopAPI;

declare global {
  interface Window {
    desktopAPI: DesktopAPI;
  }
}
