<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>Terminal</name>
    <message>
        <source>only one of --demo and a host description may be given</source>
        <translation>--demo とホスト記述ファイルはどちらか一つしか指定できません</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 には値が必要です</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>不明なオプション %1</translation>
    </message>
    <message>
        <source>a file to write needs a name</source>
        <translation>書き出すファイルには名前が必要です</translation>
    </message>
    <message>
        <source>--keyword, --no-global-groups, --no-local-groups, --group and --exclude-users need --matrix or --memberships</source>
        <translation>--keyword、--no-global-groups、--no-local-groups、--group、--exclude-users には --matrix か --memberships が必要です</translation>
    </message>
    <message>
        <source>--effective needs --matrix</source>
        <translation>--effective には --matrix が必要です</translation>
    </message>
    <message>
        <source>Try &quot;UserGroupList --help&quot;.</source>
        <translation>&quot;UserGroupList --help&quot; で使い方を表示します。</translation>
    </message>
    <message>
        <source>unknown encoding %1: cp932, utf-8 or utf-8-bom</source>
        <translation>不明な文字コード %1: cp932、utf-8、utf-8-bom のいずれかを指定してください</translation>
    </message>
    <message>
        <source>--target, --keyword, --no-global-groups, --no-local-groups, --group, --exclude-users, --include-disabled and --encoding need --user-list, --matrix or --memberships</source>
        <translation>--target、--keyword、--no-global-groups、--no-local-groups、--group、--exclude-users、--include-disabled、--encoding には --user-list、--matrix、--memberships のいずれかが必要です</translation>
    </message>
    <message>
        <source>Usage: %1 [--demo | HOST.json] [OPTIONS]

Lists the user accounts and groups of this computer&apos;s domain (or of the computer
itself) in a window; with --user-list or --matrix it writes the files without one.

Where the accounts come from:
  (nothing)              this computer and the domain it belongs to
  --demo                 the built-in demo host
  HOST.json              a host description

Writing the files without a window (no display needed):
  --user-list FILE       the user list as tab-separated text (the TXT出力 button)
  --matrix FILE          the group-membership matrix as CSV (グループメンバ対応表作成)
  --effective            mark members of nested groups too, with ○ (●: direct)
                         (入れ子のメンバーも含める)
  --memberships FILE     one CSV row per group and member, nested ones included,
                         with how each belongs; no limit on the number of groups
  --target TEXT          the target field&apos;s text: &quot;.&quot; is this computer; default:
                         the domain found at start, as the window shows it
  --keyword TEXT         only groups whose name contains TEXT (case-sensitive)
  --no-global-groups     leave out the global groups
  --no-local-groups      leave out the local groups
  --group NAME           export only the groups of this name (repeat for more, in
                         the order of the columns), in place of selecting rows
                         with 選択したグループのみ; a name not in the list is a bad option
  --exclude-users        no user rows in the matrix (ユーザを除外)
                         (--keyword to --exclude-users shape the matrix: they need --matrix)
  --include-disabled     list disabled accounts too: the user list marks them 無効
                         in a last column, the other files give them rows
                         (ログイン無効アカウントを含めない cleared)
  --encoding ENCODING    cp932, utf-8 or utf-8-bom for every file; default: the
                         system&apos;s code page (cp932, or utf-8 under a UTF-8 locale
                         on this computer), without a byte-order mark
  --version              the version, and the commit it was built from
  -h, --help             this text

Exit status: 0 done, 2 bad options, 3 not a domain member, 4 a system call failed,
5 a file could not be written, 1 another failure. Progress goes to standard error on a
terminal.
</source>
        <translation>使い方: %1 [--demo | HOST.json] [オプション]

このコンピュータのドメイン（またはこのコンピュータ自身）のユーザアカウントとグループを
ウィンドウに一覧表示します。--user-list か --matrix を指定すると、ウィンドウを開かずに
ファイルを書き出します。

アカウントの取得元:
  (指定なし)             このコンピュータと、その参加しているドメイン
  --demo                 組み込みのデモホスト
  HOST.json              ホスト記述ファイル

ウィンドウを開かずにファイルを書き出す（ディスプレイ不要）:
  --user-list FILE       ユーザ一覧をタブ区切りテキストで書き出す（TXT出力 ボタン）
  --matrix FILE          グループメンバ対応表を CSV で書き出す（グループメンバ対応表作成）
  --effective            入れ子のグループのメンバーも ○ で示す（● は直接のメンバー）
                         （入れ子のメンバーも含める）
  --memberships FILE     グループとメンバーの組ごとに 1 行の CSV を書き出す。入れ子の
                         メンバーも含め、所属の経路を添える。グループ数の上限なし
  --target TEXT          対象ドメイン欄の文字列。「.」はこのコンピュータ。省略時は起動時に
                         見つかったドメイン（ウィンドウに表示されるもの）
  --keyword TEXT         名前に TEXT を含むグループのみ（大文字・小文字を区別）
  --no-global-groups     グローバルグループを除く
  --no-local-groups      ローカルグループを除く
  --group NAME           この名前のグループのみを書き出す（複数指定すると列の順序になる）。
                         選択したグループのみ で行を選ぶ代わり。一覧にない名前は不正なオプション
  --exclude-users        対応表にユーザの行を入れない（ユーザを除外）
                         （--keyword から --exclude-users までは対応表の指定: --matrix が必要）
  --include-disabled     無効なアカウントも含める。ユーザ一覧では最後の列に 無効 と記し、
                         ほかのファイルには行を設ける（ログイン無効アカウントを含めない を外す）
  --encoding ENCODING    すべてのファイルの文字コード: cp932、utf-8、utf-8-bom。省略時はシステムの
                         コードページ（cp932、このコンピュータが UTF-8 のロケールなら utf-8）で、
                         バイトオーダーマークなし
  --version              バージョンと、ビルド元のコミット
  -h, --help             この説明

終了ステータス: 0 完了、2 不正なオプション、3 ドメインのメンバーではない、4 システムコールの
失敗、5 ファイルを書き込めない、1 その他の失敗。進行状況は端末上では標準エラー出力に表示します。
</translation>
    </message>
</context>
</TS>
