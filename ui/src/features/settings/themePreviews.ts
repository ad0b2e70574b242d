// The eight colours of each theme's miniature window in the settings dialog.

export interface PreviewColours {
  bg: string;
  panel: string;
  rail: string;
  border: string;
  input: string;
  accent: string;
  text: string;
  textMuted: string;
}

const p = (bg: string, panel: string, rail: string, border: string, input: string, accent: string, text: string, textMuted: string): PreviewColours => ({
  bg, panel, rail, border, input, accent, text, textMuted,
});

export const THEME_PREVIEWS: Readonly<Record<string, PreviewColours>> = {
  light: p('#F7F8FA', '#FFFFFF', '#ECECEE', '#D5D7DB', '#FFFFFF', '#2e86ff', '#2B2D30', '#8B9098'),
  'solarized-light': p('#FDF6E3', '#EEE8D5', '#E6DFC8', '#D3CBB7', '#FDF6E3', '#268BD2', '#073642', '#839496'),
  'github-light': p('#FFFFFF', '#F6F8FA', '#EAEEF2', '#D0D7DE', '#FFFFFF', '#0969DA', '#24292F', '#6E7781'),
  'one-light': p('#FAFAFA', '#F0F0F1', '#E5E5E6', '#DBDBDC', '#FFFFFF', '#4078F2', '#383A42', '#A0A1A7'),
  'catppuccin-latte': p('#EFF1F5', '#E6E9EF', '#DCE0E8', '#CCD0DA', '#E6E9EF', '#8839EF', '#4C4F69', '#8C8FA1'),
  'quiet-light': p('#F5F5F5', '#F2F2F2', '#EDEDF5', '#DDDDDD', '#FFFFFF', '#705697', '#333333', '#AAAAAA'),
  'rose-pine-dawn': p('#FAF4ED', '#FFFAF3', '#F2E9E1', '#DFDAD9', '#FFFAF3', '#907AA9', '#575279', '#9893A5'),
  dark: p('#2B2D30', '#232427', '#1C1D1F', '#3F4042', '#3C3F41', '#2e86ff', '#C5C8CE', '#8B9098'),
  dracula: p('#282A36', '#21222C', '#191A21', '#44475A', '#383A4B', '#BD93F9', '#F8F8F2', '#6272A4'),
  nord: p('#2E3440', '#2B303B', '#242933', '#3B4252', '#3B4252', '#88C0D0', '#D8DEE9', '#7B88A1'),
  'solarized-dark': p('#002B36', '#00252F', '#001E26', '#0D3F4C', '#073642', '#268BD2', '#93A1A1', '#657B83'),
  'one-dark-pro': p('#282C34', '#21252B', '#1E2227', '#3A3F4B', '#1D1F23', '#61AFEF', '#ABB2BF', '#7F848E'),
  monokai: p('#272822', '#1E1F1C', '#1A1B17', '#414339', '#3E3D32', '#A6E22E', '#F8F8F2', '#75715E'),
  'github-dark': p('#0D1117', '#161B22', '#010409', '#30363D', '#0D1117', '#2F81F7', '#E6EDF3', '#7D8590'),
  'tokyo-night': p('#1A1B26', '#16161E', '#13131A', '#292E42', '#14141B', '#7AA2F7', '#C0CAF5', '#565F89'),
  'catppuccin-mocha': p('#1E1E2E', '#181825', '#11111B', '#45475A', '#313244', '#CBA6F7', '#CDD6F4', '#7F849C'),
};

export function previewColours(theme: string): PreviewColours {
  return THEME_PREVIEWS[theme] ?? THEME_PREVIEWS.dark!;
}
