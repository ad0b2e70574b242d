// Word lists behind the random text generators, in their fixed order.

export const FIRST_NAMES = ['Alice', 'Bob', 'Carol', 'David', 'Eve', 'Frank', 'Grace', 'Henry', 'Iris', 'Jack', 'Karen', 'Liam', 'Mia', 'Noah', 'Olivia', 'Peter', 'Quinn', 'Rachel', 'Sam', 'Tina', 'Uma', 'Victor', 'Wendy', 'Xavier', 'Yara', 'Zane', 'Amber', 'Blake', 'Chloe', 'Dylan'] as const;
export const LAST_NAMES = ['Smith', 'Johnson', 'Williams', 'Brown', 'Jones', 'Garcia', 'Miller', 'Davis', 'Wilson', 'Taylor', 'Anderson', 'Thomas', 'Jackson', 'White', 'Harris', 'Martin', 'Thompson', 'Moore', 'Young', 'Allen', 'King', 'Wright', 'Scott', 'Torres', 'Nguyen', 'Hill', 'Flores', 'Green', 'Adams', 'Nelson'] as const;
export const CITIES = ['New York', 'London', 'Tokyo', 'Paris', 'Sydney', 'Berlin', 'Toronto', 'Singapore', 'Dubai', 'Amsterdam', 'Seoul', 'Mumbai', 'Chicago', 'Los Angeles', 'Barcelona', 'Vienna', 'Stockholm', 'Oslo', 'Copenhagen', 'Helsinki', 'Zurich', 'Melbourne', 'Bangkok', 'Istanbul', 'São Paulo'] as const;
export const COUNTRIES: readonly { name: string; code: string }[] = [
  ['United States', 'US'], ['United Kingdom', 'GB'], ['Germany', 'DE'], ['France', 'FR'], ['Japan', 'JP'],
  ['Canada', 'CA'], ['Australia', 'AU'], ['Brazil', 'BR'], ['India', 'IN'], ['China', 'CN'],
  ['South Korea', 'KR'], ['Netherlands', 'NL'], ['Sweden', 'SE'], ['Norway', 'NO'], ['Switzerland', 'CH'],
  ['Spain', 'ES'], ['Italy', 'IT'], ['Mexico', 'MX'], ['Argentina', 'AR'], ['Singapore', 'SG'],
].map(([name, code]) => ({ name, code }));
export const STREET_WORDS = ['Oak', 'Maple', 'Cedar', 'Pine', 'Elm', 'Washington', 'Lincoln', 'Jefferson', 'Park', 'Lake', 'River', 'Hill', 'Valley', 'Forest', 'Sunset', 'Highland', 'Meadow', 'Spring', 'Willow', 'Birch'] as const;
export const STREET_KINDS = ['Street', 'Avenue', 'Boulevard', 'Drive', 'Road', 'Lane', 'Court', 'Place', 'Way', 'Circle'] as const;
export const COLOURS = ['red', 'blue', 'green', 'yellow', 'purple', 'orange', 'pink', 'brown', 'black', 'white', 'cyan', 'magenta', 'lime', 'indigo', 'violet', 'teal', 'maroon', 'navy', 'olive', 'silver'] as const;
export const JOB_TITLES = ['Software Engineer', 'Product Manager', 'Data Scientist', 'UX Designer', 'DevOps Engineer', 'Marketing Manager', 'Sales Representative', 'Financial Analyst', 'HR Manager', 'Operations Manager', 'Backend Developer', 'Frontend Developer', 'Full Stack Developer', 'QA Engineer', 'Security Analyst', 'Cloud Architect', 'Scrum Master', 'Business Analyst', 'Technical Writer', 'Database Administrator'] as const;
export const COMPANY_SUFFIXES = ['Inc', 'LLC', 'Ltd', 'Corp', 'Group', 'Co', 'Solutions', 'Technologies'] as const;
export const COMPANY_WORDS = ['Apex', 'Nexus', 'Vertex', 'Atlas', 'Orbit', 'Zenith', 'Cascade', 'Horizon', 'Pinnacle', 'Summit', 'Vantage', 'Synergy', 'Catalyst', 'Momentum', 'Stratum', 'Pellan', 'Quantum', 'Stellar', 'Nova', 'Prism'] as const;
export const CATCH_PHRASES = [
  'Streamline your workflow with seamless integration',
  'Empower teams with data-driven insights',
  'Accelerate innovation through intelligent automation',
  'Deliver exceptional experiences at every touchpoint',
  'Transform complexity into clarity',
  'Build smarter, scale faster',
  'Connect everything, achieve anything',
  'Simplify the complex, amplify the possible',
] as const;
export const LOREM_WORDS = ['lorem', 'ipsum', 'dolor', 'sit', 'amet', 'consectetur', 'adipiscing', 'elit', 'sed', 'do', 'eiusmod', 'tempor', 'incididunt', 'ut', 'labore', 'et', 'dolore', 'magna', 'aliqua', 'enim', 'ad', 'minim', 'veniam', 'quis', 'nostrud', 'exercitation', 'ullamco', 'laboris', 'nisi', 'aliquip', 'ex', 'ea', 'commodo', 'consequat', 'duis', 'aute', 'irure', 'reprehenderit', 'voluptate', 'velit', 'esse', 'cillum', 'fugiat', 'nulla', 'pariatur', 'excepteur', 'sint', 'occaecat', 'cupidatat', 'non', 'proident', 'sunt', 'culpa', 'qui', 'officia', 'deserunt', 'mollit', 'anim', 'id', 'est', 'laborum'] as const;
export const WORDS = ['apple', 'brave', 'cloud', 'delta', 'eagle', 'flame', 'grove', 'hotel', 'ivory', 'jungle', 'karma', 'lunar', 'magic', 'night', 'ocean', 'pilot', 'quiet', 'river', 'storm', 'tiger', 'ultra', 'vivid', 'water', 'xenon', 'yield', 'zebra', 'amber', 'bloom', 'crisp', 'daisy'] as const;
export const MIME_TYPES = ['application/json', 'application/xml', 'application/pdf', 'application/zip', 'application/octet-stream', 'text/plain', 'text/html', 'text/csv', 'text/xml', 'image/jpeg', 'image/png', 'image/gif', 'image/webp', 'audio/mpeg', 'video/mp4', 'multipart/form-data'] as const;
export const FILE_EXTENSIONS = ['jpg', 'png', 'pdf', 'txt', 'csv', 'json', 'xml', 'zip', 'mp4', 'mp3', 'html', 'css', 'js', 'ts', 'yaml', 'md', 'xlsx', 'docx'] as const;
export const CURRENCIES: readonly { code: string; symbol: string }[] = [
  ['USD', '$'], ['EUR', '€'], ['GBP', '£'], ['JPY', '¥'], ['CAD', 'CA$'], ['AUD', 'A$'],
  ['CHF', 'Fr'], ['CNY', '¥'], ['INR', '₹'], ['BRL', 'R$'], ['KRW', '₩'], ['MXN', 'MX$'],
].map(([code, symbol]) => ({ code, symbol }));
export const DOMAIN_SUFFIXES = ['.com', '.net', '.org', '.io', '.dev', '.co', '.app', '.ai'] as const;
export const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'] as const;
export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'] as const;
export const NAME_PREFIXES = ['Mr.', 'Mrs.', 'Ms.', 'Dr.', 'Prof.'] as const;
export const NAME_SUFFIXES = ['Jr.', 'Sr.', 'II', 'III', 'PhD', 'MD'] as const;
export const EMAIL_DOMAINS = ['gmail', 'yahoo', 'outlook', 'example', 'test'] as const;
export const EMAIL_TLDS = ['.com', '.net', '.org'] as const;
export const PASSWORD_CHARS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%';
export const COMMON_DOC_EXTENSIONS = ['pdf', 'txt', 'csv', 'xlsx', 'docx'] as const;
export const COMMON_FILE_TYPES = ['document', 'spreadsheet', 'presentation', 'image', 'video', 'audio'] as const;
export const COMMON_FILE_EXTENSIONS = ['pdf', 'txt', 'csv', 'xlsx', 'docx', 'jpg', 'png'] as const;
